#ifndef MAVIK_PLATFORM_PROGRAM_END_FAKE_H_
#define MAVIK_PLATFORM_PROGRAM_END_FAKE_H_

#include "platform/program_end.h"

namespace mavik {

/// Thrown by the fake's Terminate, so a test sees the end of the program and
/// its exit code instead of losing the process. Only tests throw.
struct ProgramTerminated {
  int code;
};

/// The stop state as plain fields, so a test sets what the signals would
/// have left and sees what the services did with it.
class FakeProgramEnd final : public ProgramEnd {
 public:
  bool stop_requested = false;
  bool handlers_installed = false;
  int list_requests = 0;    // SIGUSR1s not yet taken
  int reload_requests = 0;  // SIGUSR2s not yet taken
  int terminations = 0;
  int stop_count = 0;  // stops so far; RequestStop adds one
  int last_stop_signal = 0;
  bool command_running = false;
  bool terminal_interrupt = false;  // a Ctrl-C for the command, not yet taken
  int child_ends = 0;

  void InstallStopHandlers() override { handlers_installed = true; }
  bool StopRequested() override { return stop_requested || stop_count != 0; }
  void RequestStop() override {
    stop_requested = true;
    ++stop_count;
  }
  bool TakeListRequest() override {
    if (list_requests == 0) return false;
    list_requests = 0;
    return true;
  }
  bool TakeReloadRequest() override {
    if (reload_requests == 0) return false;
    reload_requests = 0;
    return true;
  }
  int StopCount() override { return stop_count; }
  int LastStopSignal() override { return last_stop_signal; }
  void SetCommandRunning(bool running) override {
    // As the real ones: a Ctrl-C kept for one command is not the next one's.
    terminal_interrupt = false;
    command_running = running;
  }
  bool CommandRunning() override { return command_running; }
  bool TakeTerminalInterrupt() override {
    if (!terminal_interrupt) return false;
    terminal_interrupt = false;
    return true;
  }
  int ChildEndCount() override { return child_ends; }
  bool RequestPending() override { return list_requests != 0 || reload_requests != 0; }
  [[noreturn]] void Terminate(int code) override {
    ++terminations;
    throw ProgramTerminated{code};
  }
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_PROGRAM_END_FAKE_H_
