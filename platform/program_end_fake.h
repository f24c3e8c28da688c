#ifndef MAVIK_PLATFORM_PROGRAM_END_FAKE_H_
#define MAVIK_PLATFORM_PROGRAM_END_FAKE_H_

#include "platform/program_end.h"

namespace mavik {

/// Thrown by the fake's Terminate, so a test sees the end of the program and
/// its exit code instead of losing the process. Only tests throw.
struct ProgramTerminated {
  int code;
};

class FakeProgramEnd final : public ProgramEnd {
 public:
  bool stop_requested = false;
  bool handlers_installed = false;
  int list_requests = 0;    // SIGUSR1s not yet taken
  int reload_requests = 0;  // SIGUSR2s not yet taken
  int terminations = 0;

  void InstallStopHandlers() override { handlers_installed = true; }
  bool StopRequested() override { return stop_requested; }
  void RequestStop() override { stop_requested = true; }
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
  [[noreturn]] void Terminate(int code) override {
    ++terminations;
    throw ProgramTerminated{code};
  }
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_PROGRAM_END_FAKE_H_
