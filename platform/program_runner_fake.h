#ifndef MAVIK_PLATFORM_PROGRAM_RUNNER_FAKE_H_
#define MAVIK_PLATFORM_PROGRAM_RUNNER_FAKE_H_

#include <functional>
#include <string>
#include <utility>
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

  // Side by side: Start gives ids from 1 in turn (or start_error, negated,
  // when set); a test ends run id with End, and EndStarted ends them all
  // with ended_by_stop.
  int max_started = kMaxStartedRuns;
  int start_error = 0;                           // an errno every Start fails with, when not 0
  std::vector<Started> starts;                   // every Start asked for
  std::vector<int> running;                      // ids not ended yet, in start order
  std::vector<std::pair<int, RunResult>> ended;  // ends not taken yet
  std::vector<int> end_signals;                  // every EndStarted's signal
  RunResult ended_by_stop{0, 0x10F};

  int MaxStarted() const override { return max_started; }
  int Start(const std::string& interpreter, const std::string& text) override {
    starts.push_back({interpreter, text, false});
    if (interpreter.empty()) return -2;
    if (start_error != 0) return -start_error;
    running.push_back(static_cast<int>(starts.size()));
    return running.back();
  }
  void End(int id, RunResult result) {
    for (auto it = running.begin(); it != running.end(); ++it) {
      if (*it != id) continue;
      running.erase(it);
      ended.emplace_back(id, result);
      return;
    }
  }
  bool TakeEnded(int& id, RunResult& result) override {
    if (ended.empty()) return false;
    id = ended.front().first;
    result = ended.front().second;
    ended.erase(ended.begin());
    return true;
  }
  int StartedCount() const override { return static_cast<int>(running.size() + ended.size()); }
  void EndStarted(int signal) override {
    end_signals.push_back(signal);
    while (!running.empty()) End(running.front(), ended_by_stop);
  }
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_PROGRAM_RUNNER_FAKE_H_
