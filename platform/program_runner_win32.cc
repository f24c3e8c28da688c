// The command interpreter on Windows: CreateProcess of "COMSPEC" /c text and
// a wait for its end, as DOS's EXEC did.

#include <windows.h>

#include <memory>
#include <string>

#include "platform/program_runner.h"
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
  CommandRunning() { Win32SetCommandRunning(true); }
  ~CommandRunning() { Win32SetCommandRunning(false); }
  CommandRunning(const CommandRunning&) = delete;
  CommandRunning& operator=(const CommandRunning&) = delete;
};

class Win32ProgramRunner final : public ProgramRunner {
 public:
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

    CommandRunning running;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
      DWORD error = GetLastError();
      return RunResult{static_cast<int>(error != 0 ? error : ERROR_FILE_NOT_FOUND), 0};
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(process.hProcess, &code)) code = 0;
    CloseHandle(process.hProcess);
    return RunResult{0, static_cast<std::uint16_t>(code & 0xFF)};
  }

  // Windows keeps no ended children for their parent to collect.
  void ReapAdopted() override {}
};

}  // namespace

std::unique_ptr<ProgramRunner> MakeWin32ProgramRunner() {
  return std::make_unique<Win32ProgramRunner>();
}

}  // namespace mavik
