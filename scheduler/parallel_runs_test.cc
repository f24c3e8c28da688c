#include "scheduler/parallel_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "program/store_access.h"
#include "scheduler/driver.h"
#include "scheduler/wait_records.h"
#include "store/block_list.h"
#include "support/text.h"
#include "tests/test_program.h"
#include "tests/test_texts.h"

namespace mavik {
namespace {

using Strings = std::vector<std::string>;

// The fake clock starts at 03:04:05.06, inside the first tenth of a second;
// this pattern's windows are the first tenth of every second.
constexpr const char* kEverySecond = R"(??-???-????, ??:??:??.0 )";

// Records side by side on the fakes; the one log file is standard output,
// so the report shows log lines ("LOG ...") where they are written.
class ParallelRunsTest : public ::testing::Test {
 protected:
  ParallelRunsTest() {
    Add("logfile", "");
    Add("parallel!", "");
  }

  void Add(std::string_view key, std::string_view value) {
    AppendStoreText(t.program, UpperText(ShortString(key)));
    AppendStoreText(t.program, ShortString(value));
  }
  void Prepare() {
    PrepareWaitRecords(t.program, scheduler);
    t.terminal.report.clear();
  }
  // One pass, then the reaping after it, then the clock moves on.
  void Pass(int then_ms) {
    ScanWaitRecords(t.program, scheduler);
    ReapChildren(t.program, scheduler);
    t.clock.AdvanceMs(then_ms);
  }
  Strings Lines() const { return ReportLines(t.terminal.report); }
  int CountOf(const std::string& line) const {
    const Strings lines = Lines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
  Strings Logged() const {
    Strings logged;
    for (const std::string& line : Lines()) {
      if (line.rfind("LOG ", 0) == 0) logged.push_back(line.substr(4));
    }
    return logged;
  }

  TestProgram t;
  SchedulerState scheduler;
};

// A fired command starts and the pass goes on at once; its end comes later
// and is logged then, naming its run, without "You are in mavik again!".
TEST_F(ParallelRunsTest, ACommandStartsAndItsEndIsLoggedWhenItComes) {
  Add("wait", std::string(kEverySecond) + "Backup Now -v");
  Prepare();
  Pass(10);
  ASSERT_EQ(t.runner.starts.size(), 1u);
  EXPECT_TRUE(t.runner.started.empty());  // nothing waited for
  EXPECT_EQ(t.runner.starts[0].text, "Backup Now -v");
  EXPECT_EQ(t.terminal.keyboard_releases, 0);  // the keyboard stays the waiter's
  EXPECT_EQ(Logged(), (Strings{": time event :", ": (001/0001) :", "backup now -v"}));
  t.runner.End(1, RunResult{0, 3});
  ReapChildren(t.program, scheduler);
  EXPECT_EQ(Logged(), (Strings{": time event :", ": (001/0001) :", "backup now -v",
                               ": (001/0001) end :", "ret: (Ex=  3;Er=  0)"}));
  EXPECT_EQ(CountOf("Ended (001/0001) ret: (Ex=  3;Er=  0)"), 1);
  EXPECT_EQ(CountOf("You are in mavik again!"), 0);
  EXPECT_TRUE(scheduler.runs.empty());
}

// A record whose run still goes starts nothing; each window so met is
// logged once, and the run after the end takes the next number.
TEST_F(ParallelRunsTest, ARecordNeverOverlapsItselfAndEachSkippedWindowIsLoggedOnce) {
  Add("wait", std::string(kEverySecond) + "long");
  Prepare();
  // Passes every 100 ms from 05.06; the run takes 2.5 s.
  for (int ms = 0; ms < 4000; ms += 100) {
    if (ms == 2500) t.runner.End(1, RunResult{});
    Pass(100);
  }
  const Strings logged = Logged();
  // The windows of 06 and 07 were skipped, 08 started the second run.
  EXPECT_EQ(std::count(logged.begin(), logged.end(), "! skip (001) busy"), 2);
  EXPECT_EQ(std::count(logged.begin(), logged.end(), ": (001/0001) end :"), 1);
  ASSERT_EQ(std::count(logged.begin(), logged.end(), ": (001/0002) :"), 1);
  EXPECT_EQ(t.runner.starts.size(), 2u);
  const auto end = std::find(logged.begin(), logged.end(), ": (001/0001) end :");
  const auto second = std::find(logged.begin(), logged.end(), ": (001/0002) :");
  EXPECT_LT(end, second);
  // A window that started its run and then finds it running is no skip.
  EXPECT_EQ(logged.back(), "long");
}

// A cron record's window is its minute: a minute that finds its run still
// going is skipped and logged once, however many passes it holds.
TEST_F(ParallelRunsTest, ACronRecordsMinuteIsSkippedOnceWhileItsRunGoesOn) {
  Add("cron", "* * * * * long");
  Prepare();
  // From 03:04:05.06 for 130 s; the first run ends after 100 s, in 03:05.
  for (int ms = 0; ms < 130000; ms += 100) {
    if (ms == 100000) t.runner.End(1, RunResult{});
    Pass(100);
  }
  const Strings logged = Logged();
  EXPECT_EQ(std::count(logged.begin(), logged.end(), "! skip (001) busy"), 1);
  EXPECT_EQ(std::count(logged.begin(), logged.end(), ": (001/0001) end :"), 1);
  EXPECT_EQ(std::count(logged.begin(), logged.end(), ": (001/0002) :"), 1);
  EXPECT_EQ(t.runner.starts.size(), 2u);
}

// The switch's number caps the commands running at once: a window that
// finds every place taken is skipped the same way.
TEST_F(ParallelRunsTest, TheCapHoldsAndAWindowThatFindsItFullIsSkipped) {
  Clear(t.program, t.program.store);
  Add("logfile", "");
  Add("parallel!", " 2 ");
  for (const char* command : {"a", "b", "c"}) Add("wait", std::string(kEverySecond) + command);
  Prepare();
  for (int ms = 0; ms < 3000; ms += 100) {
    if (ms == 1500) t.runner.End(2, RunResult{});
    Pass(100);
    EXPECT_LE(t.runner.running.size(), 2u);
  }
  const Strings logged = Logged();
  // c finds the places taken in all three windows (in the third b's place
  // went to b again, which comes first); a and b were busy in two.
  EXPECT_EQ(std::count(logged.begin(), logged.end(), "! skip (003) full"), 3);
  EXPECT_EQ(std::count(logged.begin(), logged.end(), "! skip (001) busy"), 2);
  EXPECT_EQ(std::count(logged.begin(), logged.end(), "! skip (002) busy"), 1);
  ASSERT_EQ(t.runner.starts.size(), 3u);
  EXPECT_EQ(t.runner.starts[2].text, "b ");
}

// A start that fails is logged at once with its result line, and takes no
// place.
TEST_F(ParallelRunsTest, AFailedStartIsLoggedAtOnce) {
  Add("wait", std::string(kEverySecond) + "x");
  t.runner.start_error = 2;
  Prepare();
  Pass(1000);
  EXPECT_EQ(Logged(), (Strings{": time event :", ": (001/0001) :", "x", "ret: (Ex=  0;Er=  2)"}));
  EXPECT_TRUE(scheduler.runs.empty());
}

// A reload that moves the record keeps the run's name for its end.
TEST_F(ParallelRunsTest, ARunKeepsItsNameAcrossAReloadThatMovedItsRecord) {
  Add("wait", std::string(kEverySecond) + "one");
  Prepare();
  Pass(1000);
  // The records again, with another before it, as a reload leaves them.
  Clear(t.program, t.program.store);
  Add("logfile", "");
  Add("parallel!", "");
  Add("wait", "01-JAN-1990, 00:00:00 never");
  Add("wait", std::string(kEverySecond) + "one");
  FindWaitRecords(t.program, scheduler);
  Pass(10);  // record 2 now, still running
  EXPECT_EQ(t.runner.starts.size(), 1u);
  t.runner.End(1, RunResult{});
  ReapChildren(t.program, scheduler);
  EXPECT_EQ(CountOf("LOG : (001/0001) end :"), 1);
}

// ESC ends the runs still going before the end's own lines: each gets its
// result line; AFTERLIST lists after a run's end, but not while ending.
TEST_F(ParallelRunsTest, EscEndsTheRunsAndLogsEachEnd) {
  Add("wl_after!", "");
  Add("wait", std::string(kEverySecond) + "a");
  Add("wait", std::string(kEverySecond) + "b");
  t.terminal.on_pause = [this] {
    if (t.terminal.pauses.size() == 1) t.terminal.keys.push_back(27);
  };
  EXPECT_EQ(ExitCodeOf([this] { RunMainSequence(t.program, scheduler); }), -1);
  EXPECT_EQ(t.runner.end_signals, (std::vector<int>{0}));
  const Strings lines = Lines();
  const auto esc = std::find(lines.begin(), lines.end(), "Exit - ESC pressing!");
  const auto end_a = std::find(lines.begin(), lines.end(), "LOG : (001/0001) end :");
  const auto end_b = std::find(lines.begin(), lines.end(), "LOG : (002/0001) end :");
  ASSERT_NE(end_b, lines.end());
  EXPECT_LT(esc, end_a);
  EXPECT_LT(end_a, end_b);
  EXPECT_EQ(lines.back(), "Mavik: done");
  EXPECT_EQ(CountOf("LOG : cfg event  :"), 0);
}

// A stop signal ends them too, before the exit procedure; ONCE mode does
// not apply beside the switch, and the start says so once.
TEST_F(ParallelRunsTest, AStopEndsTheRunsBeforeTheExitProcedure) {
  Add("once!", "");
  Add("wait", std::string(kEverySecond) + "a");
  t.end.last_stop_signal = 15;
  t.terminal.on_pause = [this] { t.end.stop_requested = true; };
  EXPECT_EQ(ExitCodeOf([this] { RunMainSequence(t.program, scheduler); }), 255);
  EXPECT_EQ(t.runner.end_signals, (std::vector<int>{15}));
  EXPECT_EQ(CountOf("LOG : (001/0001) end :"), 1);
  EXPECT_EQ(CountOf("Waiting (ONCE switch)..."), 0);
  EXPECT_EQ(t.terminal.screen, "once! does not apply beside parallel!\n");
}

// Without the switch, or where the system cannot, every command runs to its
// end as ever.
TEST_F(ParallelRunsTest, WithoutItCommandsRunToTheirEnd) {
  Clear(t.program, t.program.store);
  Add("logfile", "");
  Add("wait", std::string(kEverySecond) + "x");
  Prepare();
  Pass(1000);
  EXPECT_EQ(t.runner.started.size(), 1u);
  EXPECT_TRUE(t.runner.starts.empty());
  EXPECT_EQ(CountOf("You are in mavik again!"), 1);

  TestProgram other;
  other.runner.max_started = 0;
  AppendStoreText(other.program, ShortString("PARALLEL!"));
  AppendStoreText(other.program, ShortString(""));
  EXPECT_FALSE(ParallelMode(other.program));
}

}  // namespace
}  // namespace mavik
