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
  };
  std::vector<Started> started;
  RunResult result;
  std::function<RunResult(const Started&)> on_run;

  RunResult Run(const std::string& interpreter, const std::string& text) override {
    started.push_back({interpreter, text});
    if (on_run) return on_run(started.back());
    if (interpreter.empty()) return RunResult{2, 0};
    return result;
  }
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_PROGRAM_RUNNER_FAKE_H_
