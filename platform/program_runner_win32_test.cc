// Runs side by side on Windows: each in a job of its own, their ends told
// through one event the wait sleeps on, and a stop that ends the one that
// outlives its bound.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/program_end_fake.h"
#include "platform/program_runner.h"
#include "platform/services.h"
#include "platform/wait_set.h"

namespace mavik {
namespace {

std::string Interpreter() {
  char buffer[MAX_PATH];
  const UINT n = GetSystemDirectoryA(buffer, MAX_PATH);
  return std::string(buffer, n) + "\\cmd.exe";
}

struct SideBySide {
  FakeProgramEnd end;
  std::unique_ptr<WaitSet> waits = MakeNativeWaitSet(end);
  std::unique_ptr<ProgramRunner> runner = MakeNativeProgramRunner(end, *waits);

  // Takes ends until there are n, sleeping on the runner's event between.
  std::map<int, RunResult> Ends(std::size_t n) {
    std::map<int, RunResult> ends;
    for (int round = 0; round < 600 && ends.size() < n; ++round) {
      int id = 0;
      RunResult result;
      while (runner->TakeEnded(id, result)) ends[id] = result;
      if (ends.size() >= n) break;
      WaitRequest request;
      request.timeout_ns = 100000000;
      request.keyboard = false;
      request.watch = false;
      waits->Wait(request);
    }
    return ends;
  }
};

TEST(SideBySideWin32Test, RunsSideBySideEndThroughOneEvent) {
  SideBySide s;
  ASSERT_EQ(s.waits->Source(WaitSource::kChildren).size(), 1u);
  const int a = s.runner->Start(Interpreter(), "exit 3");
  const int b = s.runner->Start(Interpreter(), "ping -n 2 127.0.0.1 >nul & exit 4");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  std::map<int, RunResult> ends = s.Ends(2);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[a].exit_word, 3);
  EXPECT_EQ(ends[b].exit_word, 4);
  EXPECT_EQ(s.runner->StartedCount(), 0);
  EXPECT_LT(s.runner->Start("", "exit 1"), 0);
}

TEST(SideBySideWin32Test, AStopEndsWhatOutlivesTheBound) {
  SideBySide s;
  const int quick = s.runner->Start(Interpreter(), "exit 0");
  const int slow = s.runner->Start(Interpreter(), "ping -n 60 127.0.0.1 >nul");
  ASSERT_GT(slow, 0);
  s.runner->EndStarted(0);
  std::map<int, RunResult> ends = s.Ends(2);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[quick].exit_word, 0);
  // Ended at the bound (or by the Ctrl-Break before it): never its own end.
  EXPECT_NE(ends[slow].exit_word, 0);
}

}  // namespace
}  // namespace mavik
