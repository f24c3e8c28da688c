// The ends of the program on Windows: the console's control events stand in
// for the stop signals, and ExitProcess ends it.

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include "platform/program_end.h"
#include "platform/services.h"
#include "platform/win32.h"

namespace mavik {

namespace {

// Set by the control handler (which Windows runs on a thread of its own),
// read by the logic at its safe points. The event wakes a pause at once.
std::atomic<bool> stop_requested{false};
std::atomic<int> stop_count{0};
std::atomic<bool> command_running{false};
// When the last command ended (GetTickCount64). A Ctrl-C that ends a command
// reaches every process of the console, each on a thread of its own: the
// waiter's may run only after the command is gone and the wait has returned.
std::atomic<unsigned long long> command_ended_at{0};
constexpr unsigned long long kCtrlCGraceMs = 500;

bool CtrlCBelongsToACommand() {
  if (command_running.load()) return true;
  const unsigned long long ended = command_ended_at.load();
  return ended != 0 && GetTickCount64() - ended < kCtrlCGraceMs;
}

HANDLE StopEvent() {
  // Made before any handler is installed, so the handler never races it.
  static HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI OnConsoleControl(DWORD type) {
  if (!Win32OnConsoleEvent(type)) return FALSE;
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    // Windows ends the process as soon as this returns (or about 5 s after
    // the close): hold it here, so that the main thread runs the shutdown
    // sequence and ends the process with its own exit code first.
    Sleep(INFINITE);
  }
  return TRUE;
}

void InstallHandler() {
  // Once: every call would add the handler to the console's list again.
  static bool installed = false;
  if (installed) return;
  installed = true;
  StopEvent();
  // A parent may have left Ctrl-C ignored for its children; the waiter's own
  // handler decides, as its signal handlers do on POSIX.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

class Win32ProgramEnd final : public ProgramEnd {
 public:
  void InstallStopHandlers() override { InstallHandler(); }
  bool StopRequested() override { return stop_requested.load(); }
  void RequestStop() override {
    stop_requested.store(true);
    ++stop_count;
    SetEvent(StopEvent());
  }
  // Windows has no signal that asks for the list; the '?' key does.
  bool TakeListRequest() override { return false; }
  bool TakeReloadRequest() override { return false; }  // no such signal here
  int StopCount() override { return stop_count.load(); }
  int LastStopSignal() override { return 0; }  // a stop reaches a command by the console
  void SetCommandRunning(bool running) override {
    if (!running) command_ended_at.store(GetTickCount64());
    command_running.store(running);
  }
  bool CommandRunning() override { return command_running.load(); }
  // The console gives a typed Ctrl-C to every process on it, the command's
  // too; nothing is left to pass on.
  bool TakeTerminalInterrupt() override { return false; }
  int ChildEndCount() override { return 0; }  // children are not adopted here
  bool RequestPending() override { return false; }
  [[noreturn]] void Terminate(int code) override {
    std::fflush(nullptr);
    // ExitProcess, not exit: the exit procedure has run already and static
    // destructors must not write anything after it.
    ExitProcess(static_cast<UINT>(code));
  }
};

}  // namespace

bool Win32OnConsoleEvent(unsigned long type) {
  switch (type) {
    case CTRL_C_EVENT:
      // The command that runs has the Ctrl-C; the waiter goes on after it.
      if (CtrlCBelongsToACommand()) return true;
      break;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return false;
  }
  stop_requested.store(true);
  ++stop_count;
  SetEvent(StopEvent());
  return true;
}

void* Win32StopEvent() { return StopEvent(); }

std::unique_ptr<ProgramEnd> MakeNativeProgramEnd() {
  InstallHandler();
  return std::make_unique<Win32ProgramEnd>();
}

}  // namespace mavik
