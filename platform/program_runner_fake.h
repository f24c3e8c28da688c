/*
 * Starts no process: Run logs each request before it picks an answer, so failed starts are in the
 * log too.
 */
#ifndef MAVIK_PLATFORM_PROGRAM_RUNNER_FAKE_H_
#define MAVIK_PLATFORM_PROGRAM_RUNNER_FAKE_H_

#include <functional>
#include <string>
#include <vector>

#include "platform/program_runner.h"

namespace mavik {

/// Records what it was asked to start and answers result (or on_run's).
class FakeProgramRunner final : public ProgramRunner {
 public:
  struct Started {
    std::string interpreter;
    std::string text;
    bool pass_stops;
  };
  std::vector<Started> started;
  RunResult result;
  std::function<RunResult(const Started&)> on_run;
  int reaps = 0;  // ReapAdopted calls

  RunResult Run(const std::string& interpreter, const std::string& text, bool pass_stops) override {
    started.push_back({interpreter, text, pass_stops});
    // The hook sees empty interpreters too; its argument refers into started, so a nested Run may
    // invalidate it.
    if (on_run) return on_run(started.back());
    // 2 is both ENOENT and ERROR_FILE_NOT_FOUND, the native runners' answers here.
    if (interpreter.empty()) return RunResult{2, 0};
    return result;
  }
  void ReapAdopted() override { ++reaps; }
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_PROGRAM_RUNNER_FAKE_H_
