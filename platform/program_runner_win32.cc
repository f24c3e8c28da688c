// The command interpreter on Windows: CreateProcess of "COMSPEC" /c text and
// a wait for its end, as DOS's EXEC did.

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_runner.h"
#include "platform/services.h"
#include "platform/wait_set.h"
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

  // Side by side: each run in a job of its own, every job tied to one
  // completion port, whose messages a thread of its own turns into a list
  // of ends and one event the wait sleeps on, however many runs there are.
  int MaxStarted() const override { return kMaxStartedRuns; }

  int Start(const std::string& interpreter, const std::string& text) override {
    if (interpreter.empty()) return Win32Error(ERROR_FILE_NOT_FOUND);
    if (!StartWatcher()) return Win32Error(GetLastError());
    std::string command_line = "\"" + interpreter + "\" /c " + text;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE null_input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_input;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    InheritStandardHandle(startup.hStdOutput);
    InheritStandardHandle(startup.hStdError);
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job == nullptr) {
      const DWORD error = GetLastError();
      if (null_input != INVALID_HANDLE_VALUE) CloseHandle(null_input);
      return Win32Error(error);
    }
    const int id = ++last_id_;
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT port{};
    port.CompletionKey = reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(id));
    port.CompletionPort = port_;
    SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &port, sizeof port);
    PROCESS_INFORMATION process{};
    // A process group of its own: a Ctrl-C typed at the console is the
    // waiter's alone.
    const BOOL started = CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP, nullptr,
                                        nullptr, &startup, &process);
    const DWORD error = started ? 0 : GetLastError();
    if (null_input != INVALID_HANDLE_VALUE) CloseHandle(null_input);
    if (!started) {
      CloseHandle(job);
      return Win32Error(error != 0 ? error : ERROR_FILE_NOT_FOUND);
    }
    AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    std::lock_guard<std::mutex> lock(mutex_);
    runs_.push_back(StartedRun{id, process.hProcess, process.dwProcessId, job, false});
    return id;
  }

  bool TakeEnded(int& id, RunResult& result) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = runs_.begin(); it != runs_.end(); ++it) {
      // Its own process ended (a process it started ending says nothing).
      if (WaitForSingleObject(it->process, 0) != WAIT_OBJECT_0) continue;
      DWORD code = 0;
      if (!GetExitCodeProcess(it->process, &code)) code = 0;
      id = it->id;
      result = it->killed ? RunResult{0, kKilledExitWord}
                          : RunResult{0, static_cast<std::uint16_t>(code & 0xFF)};
      CloseHandle(it->process);
      CloseHandle(it->job);
      runs_.erase(it);
      return true;
    }
    return false;
  }

  int StartedCount() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(runs_.size());
  }

  void EndStarted(int) override {
    std::vector<HANDLE> processes;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const StartedRun& run : runs_) {
        // Ctrl-Break, the one console event a group of its own still takes.
        GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, run.pid);
        processes.push_back(run.process);
      }
    }
    if (!bound_started_) {
      bound_started_ = true;
      bound_deadline_ = GetTickCount64() + kStopBoundMs;
    }
    for (HANDLE process : processes) {
      const ULONGLONG now = GetTickCount64();
      const DWORD left = now < bound_deadline_ ? static_cast<DWORD>(bound_deadline_ - now) : 0;
      if (WaitForSingleObject(process, left) == WAIT_OBJECT_0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      for (StartedRun& run : runs_) {
        if (run.process != process) continue;
        run.killed = true;
        TerminateJobObject(run.job, kKilledExitWord);
      }
      WaitForSingleObject(process, INFINITE);
    }
  }

  ~Win32ProgramRunner() override {
    if (port_ != nullptr) {
      PostQueuedCompletionStatus(port_, 0, 0, nullptr);  // key 0: the watcher ends
      if (watcher_.joinable()) watcher_.join();
      CloseHandle(port_);
    }
    if (ends_ != nullptr) CloseHandle(ends_);
  }

 private:
  struct StartedRun {
    int id;
    HANDLE process;
    DWORD pid;
    HANDLE job;
    bool killed;  // ended at the bound
  };

  // The port and the thread that reads it, made at the first start.
  bool StartWatcher() {
    if (port_ != nullptr) return true;
    port_ = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    if (port_ == nullptr) return false;
    watcher_ = std::thread([this] {
      for (;;) {
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED overlapped = nullptr;
        if (!GetQueuedCompletionStatus(port_, &message, &key, &overlapped, INFINITE)) continue;
        if (key == 0) return;
        // A process of a run's job ended: its own, perhaps, which the
        // next look at the runs tells.
        if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO ||
            message == JOB_OBJECT_MSG_EXIT_PROCESS ||
            message == JOB_OBJECT_MSG_ABNORMAL_EXIT_PROCESS) {
          SetEvent(ends_);
        }
      }
    });
    return true;
  }

 public:
  /// The event the wait sleeps on for the runs' ends (auto-reset).
  HANDLE ends() const { return ends_; }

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
  HANDLE ends_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE port_ = nullptr;
  std::thread watcher_;
  mutable std::mutex mutex_;  // runs_, shared with the watcher
  std::vector<StartedRun> runs_;
  int last_id_ = 0;
};

}  // namespace

std::unique_ptr<ProgramRunner> MakeNativeProgramRunner(ProgramEnd& end) {
  return std::make_unique<Win32ProgramRunner>(end);
}

std::unique_ptr<ProgramRunner> MakeNativeProgramRunner(ProgramEnd& end, WaitSet& waits) {
  auto runner = std::make_unique<Win32ProgramRunner>(end);
  waits.SetSource(WaitSource::kChildren, {reinterpret_cast<std::intptr_t>(runner->ends())});
  return runner;
}

}  // namespace mavik
