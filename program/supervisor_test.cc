#include "program/supervisor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "program/console.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

constexpr std::int64_t kNsPerMs = 1000000;

int Told(const TestProgram& t, const std::string& state) {
  return static_cast<int>(std::count(t.supervisor.told.begin(), t.supervisor.told.end(), state));
}

std::int64_t NowMs(TestProgram& t) { return t.clock.Time().instant_ns / kNsPerMs; }

// A long sleep of the loop wakes every half interval to tell the watchdog,
// and still ends at its instant; without a watchdog it is one sleep and
// nothing is told.
TEST(SupervisorTest, ALongWaitIsCutIntoStepsTheWatchdogSees) {
  for (const std::int64_t watchdog_ms : {0, 10000}) {
    SCOPED_TRACE(watchdog_ms);
    TestProgram t;
    t.supervisor.watchdog_ms = watchdog_ms;
    t.terminal.wait_sleeps = true;
    const std::int64_t start = NowMs(t);
    EXPECT_EQ(WaitUntil(t.program, (start + 60000) * kNsPerMs), WakeReason::kTime);
    EXPECT_EQ(NowMs(t), start + 60000);
    if (watchdog_ms == 0) {
      EXPECT_EQ(t.terminal.waits_until, std::vector<std::int64_t>{start + 60000});
      EXPECT_TRUE(t.supervisor.told.empty());
      continue;
    }
    std::vector<std::int64_t> steps;
    for (std::int64_t at = start + 5000; at <= start + 60000; at += 5000) steps.push_back(at);
    EXPECT_EQ(t.terminal.waits_until, steps);
    // Before each step: every step is at least a quarter interval apart.
    EXPECT_EQ(Told(t, "WATCHDOG=1"), 12);
  }
}

// A wake for a key or a signal ends the wait at once, whatever step it is in.
TEST(SupervisorTest, AnEarlyWakeEndsTheSteppedWait) {
  TestProgram t;
  t.supervisor.watchdog_ms = 10000;
  t.terminal.wait_sleeps = true;
  t.terminal.keys = {'?'};
  EXPECT_EQ(WaitUntil(t.program, (NowMs(t) + 60000) * kNsPerMs), WakeReason::kInput);
  EXPECT_EQ(t.terminal.waits_until.size(), 1u);
}

// The passes' pauses tell the watchdog at most every quarter interval.
TEST(SupervisorTest, PausesTellTheWatchdogAtAQuarterOfItsInterval) {
  TestProgram t;
  t.supervisor.watchdog_ms = 2000;
  for (int pass = 0; pass < 100; ++pass) Pause(t.program, 100);  // ten seconds
  EXPECT_EQ(Told(t, "WATCHDOG=1"), 20);
}

// A command the loop waits for is no stuck loop: the watchdog is off while it
// runs (nested runs count) and back, with its interval, once it ended.
TEST(SupervisorTest, TheWatchdogIsOffWhileACommandRuns) {
  TestProgram t;
  t.supervisor.watchdog_ms = 30000;
  TellCommandStarted(t.program);
  TellCommandStarted(t.program);
  Pause(t.program, 100);
  TellCommandEnded(t.program);
  Pause(t.program, 100);
  TellCommandEnded(t.program);
  Pause(t.program, 100);
  EXPECT_EQ(t.supervisor.told,
            (std::vector<std::string>{"WATCHDOG_USEC=0", "WATCHDOG_USEC=30000000\nWATCHDOG=1"}));
}

// Nothing of the watchdog is told without one; the status only when it
// changes; a refusal's reason as one line.
TEST(SupervisorTest, StatusAndRefusals) {
  TestProgram t;
  TellCommandStarted(t.program);
  TellCommandEnded(t.program);
  TellStatus(t.program, "Next window 1-JAN-2027, 00:00");
  TellStatus(t.program, "Next window 1-JAN-2027, 00:00");
  TellReloadRefused(t.program, "Reload refused: a.cfg: damaged\nmore");
  EXPECT_EQ(t.supervisor.told,
            (std::vector<std::string>{"STATUS=Next window 1-JAN-2027, 00:00",
                                      "STATUS=Reload refused: a.cfg: damaged\nREADY=1"}));
}

// A program without a supervisor tells nothing and waits as ever.
TEST(SupervisorTest, NoSupervisorAtAll) {
  TestProgram t;
  t.platform.supervisor = nullptr;
  t.terminal.wait_sleeps = true;
  TellReady(t.program);
  TellAlive(t.program);
  EXPECT_EQ(WaitUntil(t.program, (NowMs(t) + 1000) * kNsPerMs), WakeReason::kTime);
  EXPECT_EQ(AliveStepNs(t.program), 0);
}

}  // namespace
}  // namespace mavik
