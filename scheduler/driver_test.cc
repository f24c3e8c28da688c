#include "scheduler/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "program/console.h"
#include "program/store_access.h"
#include "support/text.h"
#include "tests/test_program.h"
#include "tests/test_texts.h"

namespace mavik {
namespace {

using Strings = std::vector<std::string>;

constexpr const char* kStartStamp = " 5-JAN-2027, 03:04:05.06";  // the fake clock's start
// A record that matches no stamp of the fake clock, and one that matches all.
// Patterns holding "??-" are raw strings, so that no compiler warns of trigraphs.
constexpr const char* kNever = "01-JAN-1990, 00:00:00 never";
constexpr const char* kAlways = R"(??-???-????, ??:??:?? tick)";

Strings Banner() {
  return {"Mavik 1.03 >>for MS-DOS<<  (c) the Mavik developers",
          "Usable at multitasking mode - then SHARE.EXE request",
          "Press ESC for exit imidetly!",
          "Press '?' to see all wait-records.",
          "",
          "Mavik is free software under the MIT licence.",
          "Documentation: README.md in the Mavik source tree.",
          "",
          std::string("Started @ ") + kStartStamp};
}

// The main sequence on fakes. The one log file is standard output, so that
// log lines show up in the report where they are written.
class DriverTest : public ::testing::Test {
 protected:
  DriverTest() { Add("logfile", ""); }

  void Add(std::string_view key, std::string_view value) {
    AppendStoreText(t.program, UpperText(ShortString(key)));
    AppendStoreText(t.program, ShortString(value));
  }

  // Pushes an ESC once `pauses` pauses have been made, and stops the program
  // (exit code 255) should it still run far beyond that.
  void EscAfterPauses(std::size_t pauses) {
    t.terminal.on_pause = [this, pauses] {
      if (t.terminal.pauses.size() == pauses) t.terminal.keys.push_back(27);
      if (t.terminal.pauses.size() > pauses + 100) t.end.stop_requested = true;
    };
  }

  // The report as lines; a log line becomes "LOG " and its message.
  Strings Lines() const { return ReportLines(t.terminal.report); }

  int CountOf(const std::string& line) const {
    Strings lines = Lines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
  int Lists() const {
    Strings lines = Lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("-[?]-------- INFORMATION.", 0) == 0;
    }));
  }

  // The main sequence; the exit code of a stop, or -1 when it returned.
  int Run() {
    return ExitCodeOf([this] { RunMainSequence(t.program, scheduler); });
  }

  TestProgram t;
  SchedulerState scheduler;
};

TEST_F(DriverTest, NoWaitRecordWithWritelist) {
  Add("Writelist!", "");
  t.terminal.keys = {27, '?'};
  EXPECT_EQ(Run(), -1);

  const std::string rule(76, '-');
  Strings expected = Banner();
  for (const std::string& line : Strings{
           "LOG : cfg event  :",
           "-[?]-------- INFORMATION. Now waiting for events: --------------------------",
           "#  Cld  Date         Time        Command with all atributes",
           rule,
           std::string(" 0 ???? ") + kStartStamp + " >>>ACTIVE NOW<<< (WriteListOfEvents event)",
           rule,
           "LOG : Writing list",
           std::string("Started ") + kStartStamp + " ONCE mode disabled, AFTERLIST mode disabled",
           "",
           "? Mavik: records not found!\a",
           "LOG ? ndef wait",
           "Mavik: done",
       }) {
    expected.push_back(line);
  }
  EXPECT_EQ(Lines(), expected);
  // The keyboard is not even looked at, and nothing waits.
  EXPECT_EQ(t.terminal.key_tests, 0);
  EXPECT_EQ(t.terminal.key_reads, 0);
  EXPECT_EQ(t.terminal.keys.size(), 2u);
  EXPECT_TRUE(t.terminal.pauses.empty());
  EXPECT_EQ(scheduler.start_stamp, kStartStamp);
}

TEST_F(DriverTest, NoWaitRecordWithoutWritelist) {
  EXPECT_EQ(Run(), -1);
  Strings expected = Banner();
  expected.push_back("? Mavik: records not found!\a");
  expected.push_back("LOG ? ndef wait");
  expected.push_back("Mavik: done");
  EXPECT_EQ(Lines(), expected);
  EXPECT_EQ(t.terminal.key_tests, 0);
}

// The list at start comes after the record warnings and before any pass.
TEST_F(DriverTest, WritelistWithRecords) {
  Add("wait", "too short");
  Add("wait", kAlways);
  Add("Writelist!", "no");
  t.terminal.keys = {27};
  EXPECT_EQ(Run(), -1);

  Strings lines = Lines();
  Strings head(lines.begin(), lines.begin() + 9);
  EXPECT_EQ(head, Banner());
  ASSERT_GE(lines.size(), 19u);
  EXPECT_EQ(lines[9], "Warning: < 3 words in wait-script event\a");
  EXPECT_EQ(lines[10], "LOG ! wait-event");
  EXPECT_EQ(lines[11], "LOG : cfg event  :");
  EXPECT_EQ(lines[12].rfind("-[?]-------- INFORMATION.", 0), 0u);
  EXPECT_EQ(lines[16], " 1    0 too short");
  EXPECT_EQ(lines[17], " 2    0 " + std::string(kAlways));
  EXPECT_EQ(lines[21], "");
  EXPECT_EQ(lines[22].rfind("Event: now=", 0), 0u);
  EXPECT_EQ(CountOf("Warning: < 3 words in wait-script event\a"), 1);
  EXPECT_EQ(Lists(), 1);
}

// One pass, one key step and one 100 ms pause per round, until ESC.
TEST_F(DriverTest, MainLoopPassesUntilEsc) {
  Add("wait", kAlways);
  EscAfterPauses(3);
  EXPECT_EQ(Run(), -1);

  EXPECT_EQ(t.runner.started.size(), 4u);
  EXPECT_EQ(t.terminal.pauses, (std::vector<int>{100, 100, 100, 100}));
  Strings lines = Lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 4], "You are in mavik again!");
  EXPECT_EQ(lines[lines.size() - 3], "Exit - ESC pressing!");
  EXPECT_EQ(lines[lines.size() - 2], "LOG : ESC event  :");
  EXPECT_EQ(lines.back(), "Mavik: done");
  EXPECT_EQ(CountOf("Start number 4 at this session..."), 1);
  EXPECT_TRUE(scheduler.exit_flag);
}

// The loop waits in the pause, never in the key step: without a key nothing
// is read.
TEST_F(DriverTest, NoKeyNoRead) {
  Add("wait", kNever);
  EscAfterPauses(5);
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(t.terminal.key_reads, 1);  // the ESC
  EXPECT_EQ(t.terminal.key_tests, 6);
  EXPECT_EQ(t.terminal.pauses.size(), 6u);
}

// ESC and '?' take one key a pass; any other key empties the buffer with
// whatever is behind it. A function key reads as 0 and a code, and goes
// whole: F5's code is that of '?', which must not print a list.
TEST(DriverTestCases, KeyStep) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    int lists;
    std::size_t pauses;  // the ESC pushed after the third pause ends at four
  } cases[] = {
      {"?", {'?'}, 1, 4},
      {"? then x", {'?', 'x'}, 1, 4},
      {"x then ?", {'x', '?'}, 0, 4},
      {"? ?", {'?', '?'}, 2, 4},
      {"F5", {0, 63}, 0, 4},
      {"F5 then ?", {0, 63, '?'}, 0, 4},
      {"cursor up", {0, 72}, 0, 4},
      {"x then ESC", {'x', 27}, 0, 4},
      {"ESC then ?", {27, '?'}, 0, 1},
      {"? then ESC", {'?', 27}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestProgram t;
    SchedulerState scheduler;
    AppendStoreText(t.program, "WAIT");
    AppendStoreText(t.program, kNever);
    t.terminal.keys.assign(c.keys.begin(), c.keys.end());
    t.terminal.on_pause = [&t] {
      if (t.terminal.pauses.size() == 3) t.terminal.keys.push_back(27);
      if (t.terminal.pauses.size() > 100) t.end.stop_requested = true;
    };
    EXPECT_EQ(ExitCodeOf([&] { RunMainSequence(t.program, scheduler); }), -1);

    const std::string& report = t.terminal.report;
    int lists = 0;
    for (std::size_t at = report.find("INFORMATION."); at != std::string::npos;
         at = report.find("INFORMATION.", at + 1)) {
      ++lists;
    }
    EXPECT_EQ(lists, c.lists);
    EXPECT_EQ(t.terminal.pauses.size(), c.pauses);
    std::size_t esc = report.find("Exit - ESC pressing!\n");
    EXPECT_NE(esc, std::string::npos);
    EXPECT_EQ(report.find("Exit - ESC pressing!", esc + 1), std::string::npos);
    // Whatever ESC left behind stays in the buffer.
    if (c.name == std::string("ESC then ?")) {
      EXPECT_EQ(t.terminal.keys, (std::deque<int>{'?'}));
    }
  }
}

// A shutdown action and ESC in the same pass: both are told, and the
// program ends after that pass and its pause.
TEST_F(DriverTest, ShutdownAndEscInOnePass) {
  Add("wait", R"(??-???-????, ??:??:?? *shutdown)");
  t.terminal.keys = {27};
  EXPECT_EQ(Run(), -1);
  Strings expected = Banner();
  for (const char* line : {"SHUTDOWN event - Mavik terminating!..\a", "LOG : shutdown   :",
                           "Exit - ESC pressing!", "LOG : ESC event  :", "Mavik: done"}) {
    expected.push_back(line);
  }
  EXPECT_EQ(Lines(), expected);
  EXPECT_EQ(t.terminal.pauses, std::vector<int>{100});
}

TEST_F(DriverTest, ShutdownEndsAfterItsPass) {
  Add("wait", R"(??-???-????, ??:??:?? *SHUTDOWN)");
  Add("wait", kAlways);
  EscAfterPauses(50);  // only the guard: the shutdown must end it first
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(t.runner.started.size(), 1u);
  EXPECT_EQ(t.terminal.pauses, std::vector<int>{100});
  EXPECT_EQ(t.terminal.key_tests, 1);
  EXPECT_EQ(Lines().back(), "Mavik: done");
}

// A key pressed during the ONCE wait ends the wait and is handled by the key
// step after the pass: an ESC then ends the program.
TEST_F(DriverTest, EscDuringOnceWait) {
  Add("once!", "");
  Add("wait", kAlways);
  t.terminal.on_pause = [this] {
    if (t.terminal.pauses.size() == 4) t.terminal.keys.push_back(27);
    if (t.terminal.pauses.size() > 500) t.end.stop_requested = true;
  };
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(t.terminal.pauses, (std::vector<int>{500, 500, 500, 500, 100}));
  EXPECT_EQ(t.runner.started.size(), 1u);
  EXPECT_EQ(CountOf("Exit - ESC pressing!"), 1);
}

// The run counters go back to the heap before "Mavik: done".
TEST_F(DriverTest, RunCountersAreReleased) {
  Add("wait", kNever);
  Add("wait", kNever);
  Add("wait", kNever);
  const std::size_t free_before = t.heap.TotalFree();
  std::size_t free_in_loop = 0;
  t.terminal.on_pause = [&] {
    free_in_loop = t.heap.TotalFree();
    t.terminal.keys.push_back(27);
  };
  EXPECT_EQ(Run(), -1);
  EXPECT_LT(free_in_loop, free_before);
  EXPECT_EQ(t.heap.TotalFree(), free_before);
  EXPECT_EQ(scheduler.run_counters.first, nullptr);
}

// A failed write on the report channel stops at once with its error.
TEST_F(DriverTest, FailedReportWriteStops) {
  t.terminal.report_error = 28;
  EXPECT_EQ(Run(), 28);
  EXPECT_EQ(t.end.terminations, 1);
}

// A stop signal while waiting is seen at the key step: exit code 255.
TEST_F(DriverTest, StopSignalWhileWaiting) {
  Add("wait", kNever);
  t.terminal.on_pause = [this] {
    if (t.terminal.pauses.size() == 2) t.end.stop_requested = true;
  };
  EXPECT_EQ(Run(), 255);
  EXPECT_EQ(CountOf("Mavik: done"), 0);
}

// SIGUSR1 is taken at the key step, as the '?' key; the waiter goes on. And
// every pass ends with the reaping of adopted children.
TEST_F(DriverTest, ListRequestAtTheKeyStepAndReapingEveryPass) {
  Add("wait", kNever);
  t.terminal.on_pause = [this] {
    if (t.terminal.pauses.size() == 2) t.end.list_requests = 1;
    if (t.terminal.pauses.size() == 4) t.terminal.keys.push_back(27);
  };
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Lists(), 1);
  EXPECT_EQ(t.runner.reaps, 5);
}

// A key typed during the pause after a pass is answered at once, before
// the next pass, and the pause then follows that look whole. A second key
// typed with it waits for the next pass's look.
TEST_F(DriverTest, AKeyDuringThePauseIsAnsweredBeforeTheNextPass) {
  Add("wait", kAlways);
  t.terminal.arrivals.emplace(t.clock.NowMs() + 30, [this] {
    t.terminal.keys.push_back('?');
    t.terminal.keys.push_back('?');
  });
  EscAfterPauses(4);
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(t.terminal.pauses, (std::vector<int>{30, 100, 100, 100, 100}));
  EXPECT_EQ(Lists(), 2);
  // The first list comes between the first and the second event.
  Strings lines = Lines();
  const auto first_list = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("-[?]-------- INFORMATION.", 0) == 0;
  });
  ASSERT_NE(first_list, lines.end());
  EXPECT_EQ(std::count(lines.begin(), first_list, "Start number 1 at this session..."), 1);
  EXPECT_EQ(std::count(lines.begin(), first_list, "Start number 2 at this session..."), 0);
}

// Keys typed together wait a pause apart, one a look; a key that comes
// during the pause after a look is looked at at once.
TEST_F(DriverTest, KeysTypedTogetherWaitAPauseApart) {
  Add("wait", kNever);
  t.terminal.keys = {'?', 27};
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Lists(), 1);
  EXPECT_EQ(t.terminal.pauses, (std::vector<int>{100, 100}));
}

TEST_F(DriverTest, AKeyDuringThePauseAfterALookIsTakenAtOnce) {
  Add("wait", kNever);
  t.end.list_requests = 1;
  t.terminal.arrivals.emplace(t.clock.NowMs() + 30, [this] { t.terminal.keys.push_back(27); });
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Lists(), 1);
  EXPECT_EQ(t.terminal.pauses, (std::vector<int>{30, 100}));
}

// The whole program: screen library, log writer, configuration, console,
// main sequence, exit code 0 and the shutdown sequence.
class RunMavikTest : public ::testing::Test {
 protected:
  int RunWith(const std::string& config) {
    // Should the program fail to end by itself, a stop ends it (code 255).
    t.terminal.on_pause = [this] {
      if (t.terminal.pauses.size() > 100) t.end.stop_requested = true;
    };
    t.read_files.files["/opt/mavik/mavik.cfg"] = config;
    t.log_files.files["m.log"] = "";
    return ExitCodeOf([this] { RunMavik(t.platform); });
  }
  // The log's messages from the begin line on, in order.
  Strings LogMessages() {
    Strings messages = TrimmedLogFields(t.log_files.files["m.log"]);
    auto begin = std::find(messages.rbegin(), messages.rend(), "+ BEGIN {Main}");
    if (begin != messages.rend()) messages.erase(messages.begin(), begin.base() - 1);
    return messages;
  }
  TestProgram t;
};

TEST_F(RunMavikTest, NoRecordsEndsWithZero) {
  t.terminal.keys = {27};
  EXPECT_EQ(RunWith("logfile=m.log\necho=hello\nbye.echo=bye\n"), 0);
  EXPECT_EQ(LogMessages(),
            (Strings{"+ BEGIN {Main}", "? ndef wait", "- END   {Main}", "- Normal shutdown", ""}));
  // Echo lines on the screen, the banner on the report channel.
  EXPECT_EQ(t.terminal.screen.find("hello\n"), 0u);
  EXPECT_NE(t.terminal.screen.find("bye\n"), std::string::npos);
  EXPECT_EQ(t.terminal.screen.find("Mavik 1.03"), std::string::npos);
  EXPECT_EQ(t.terminal.report.find("Mavik 1.03 >>for MS-DOS<<  "), 0u);
  EXPECT_EQ(t.terminal.report.find("hello"), std::string::npos);
  const std::string done = "? Mavik: records not found!\a\nMavik: done\n";
  EXPECT_EQ(t.terminal.report.substr(t.terminal.report.size() - done.size()), done);
  EXPECT_TRUE(t.end.handlers_installed);
  EXPECT_FALSE(t.terminal.keyboard_taken);  // given back at the end
  EXPECT_EQ(t.terminal.key_tests, 0);
}

TEST_F(RunMavikTest, ShutdownRecordEndsWithZero) {
  EXPECT_EQ(
      RunWith(std::string("logfile=m.log\nwait=") + R"(??-???-????, ??:??:?? *shutdown)" + "\n"),
      0);
  EXPECT_EQ(LogMessages(), (Strings{"+ BEGIN {Main}", ": shutdown   :", "- END   {Main}",
                                    "- Normal shutdown", ""}));
  EXPECT_FALSE(t.terminal.keyboard_taken);
}

// The console set-up after the configuration start-up leaves the start-up's
// lines on the screen; the banner follows on the report channel.
TEST(RunMavikTestCases, StartupLinesStayBeforeTheBanner) {
  TestProgram t;
  t.read_files.files["/opt/mavik/mavik.cfg"] = "echo=hello\n";
  EXPECT_EQ(ExitCodeOf([&] { RunMavik(t.platform); }), 0);
  EXPECT_EQ(t.terminal.screen.find("hello"), 0u);
  // Without a log file the begin line goes to standard output first.
  EXPECT_NE(t.terminal.report.find("+ BEGIN {Main}"), std::string::npos);
  EXPECT_NE(t.terminal.report.find("\nMavik 1.03 >>for MS-DOS<<  "), std::string::npos);
}

}  // namespace
}  // namespace mavik
