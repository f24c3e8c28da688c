// The command interpreter on Windows: CreateProcess of "COMSPEC" /c text and
// a wait for its end, as DOS's EXEC did.

#include <windows.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/program_runner.h"
#include "platform/services.h"
#include "platform/win32.h"

namespace mavik {

namespace {

// The command gets the waiter's standard handles; they are made inheritable
// for it (a console handle may refuse, and is passed on by Windows anyway).
void InheritStandardHandle(HANDLE handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
}

// Ctrl-C is the command's while it runs; marked for the control handler.
class CommandRunning {
 public:
  explicit CommandRunning(ProgramEnd& end) : end_(end) { end_.SetCommandRunning(true); }
  ~CommandRunning() { end_.SetCommandRunning(false); }
  CommandRunning(const CommandRunning&) = delete;
  CommandRunning& operator=(const CommandRunning&) = delete;

 private:
  ProgramEnd& end_;
};

class Win32ProgramRunner final : public ProgramRunner {
 public:
  explicit Win32ProgramRunner(ProgramEnd& end) : end_(end) {}

  // The command shares the waiter's console, so a console's stop event
  // (Ctrl-Break, its closing) reaches the command itself: with pass_stops
  // there is nothing more to pass on.
  RunResult Run(const std::string& interpreter, const std::string& text,
                bool /*pass_stops*/) override {
    // An empty COMSPEC names no file, as DOS would say.
    if (interpreter.empty()) return RunResult{ERROR_FILE_NOT_FOUND, 0};

    // The interpreter quoted, so that a path with blanks stays one name; the
    // switch is DOS's own.
    std::string command_line = "\"" + interpreter + "\" /c " + text;

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    InheritStandardHandle(startup.hStdInput);
    InheritStandardHandle(startup.hStdOutput);
    InheritStandardHandle(startup.hStdError);

    CommandRunning running(end_);
    // In a job of its own, started suspended until it is in it, so that the
    // bound after a stop ends whatever the command started as well.
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                        job != nullptr ? CREATE_SUSPENDED : 0, nullptr, nullptr, &startup,
                        &process)) {
      DWORD error = GetLastError();
      if (job != nullptr) CloseHandle(job);
      return RunResult{static_cast<int>(error != 0 ? error : ERROR_FILE_NOT_FOUND), 0};
    }
    const bool suspended = job != nullptr;
    if (job != nullptr && !AssignProcessToJobObject(job, process.hProcess)) {
      CloseHandle(job);
      job = nullptr;
    }
    if (suspended) ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    const bool ended_at_bound = Wait(process.hProcess, job);
    DWORD code = 0;
    if (!GetExitCodeProcess(process.hProcess, &code)) code = 0;
    CloseHandle(process.hProcess);
    if (job != nullptr) CloseHandle(job);
    // Ended at the bound, it reads as a command killed (SIGKILL) does on
    // POSIX.
    if (ended_at_bound) return RunResult{0, kKilledExitWord};
    return RunResult{0, static_cast<std::uint16_t>(code & 0xFF)};
  }

  // Windows keeps no ended children for their parent to collect.
  void ReapAdopted() override {}

  // Runs side by side are not there on Windows yet: the waiter says so at
  // its start and runs every command to its end, as without the switch.
  int MaxStarted() const override { return 0; }
  int Start(const std::string&, const std::string&) override { return -ENOSYS; }
  bool TakeEnded(int&, RunResult&) override { return false; }
  int StartedCount() const override { return 0; }
  void EndStarted(int) override {}

 private:
  ProgramEnd& end_;  // where a Ctrl-C learns that a command runs
  static constexpr std::uint16_t kKilledExitWord = 0x100 | 9;

  // Waits for the command's end; once a stop has come, for the rest of the
  // bound at most, and then ends its job (or the process alone). True when
  // it was ended so.
  bool Wait(HANDLE process, HANDLE job) {
    const ULONGLONG started = GetTickCount64();
    HANDLE stop = static_cast<HANDLE>(Win32StopEvent());
    if (stop == nullptr || WaitForSingleObject(stop, 0) != WAIT_OBJECT_0) {
      HANDLE handles[2] = {process, stop};
      const DWORD woken = WaitForMultipleObjects(stop != nullptr ? 2 : 1, handles, FALSE, INFINITE);
      if (woken == WAIT_OBJECT_0 || stop == nullptr) return false;
    }
    if (!bound_started_) {
      bound_started_ = true;
      bound_deadline_ = GetTickCount64() + kStopBoundMs;
    }
    ULONGLONG deadline = started + kLateCommandMs;
    if (bound_deadline_ > deadline) deadline = bound_deadline_;
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    if (WaitForSingleObject(process, left) == WAIT_OBJECT_0) return false;
    if (job == nullptr || !TerminateJobObject(job, kKilledExitWord)) {
      TerminateProcess(process, kKilledExitWord);
    }
    WaitForSingleObject(process, INFINITE);
    return true;
  }

  bool bound_started_ = false;
  ULONGLONG bound_deadline_ = 0;  // GetTickCount64
};

}  // namespace

std::unique_ptr<ProgramRunner> MakeNativeProgramRunner(ProgramEnd& end) {
  return std::make_unique<Win32ProgramRunner>(end);
}

}  // namespace mavik
