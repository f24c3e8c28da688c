#include "scheduler/wait_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "program/store_access.h"
#include "store/block_list.h"
#include "support/text.h"
#include "tests/test_program.h"
#include "tests/test_texts.h"

namespace mavik {
namespace {

// The fake clock starts at this moment.
constexpr const char* kStartStamp = " 5-JAN-2027, 03:04:05.06";
// Patterns holding "??-" are raw strings, so that no compiler warns of trigraphs.

// A program whose one log file is standard output, so that the log lines
// land in the report between the printed ones and their order can be read.
class WaitRecordsTest : public ::testing::Test {
 protected:
  WaitRecordsTest() { Add("logfile", ""); }

  void Add(std::string_view key, std::string_view value) {
    AppendStoreText(t.program, UpperText(ShortString(key)));
    AppendStoreText(t.program, ShortString(value));
  }

  // The report as lines; a log line becomes "LOG " and its message.
  std::vector<std::string> Lines() const { return ReportLines(t.terminal.report); }

  std::int32_t Counter(std::int32_t k) const {
    std::int32_t count;
    std::memcpy(&count, Get(scheduler.run_counters, k), sizeof count);
    return count;
  }
  void SetCounter(std::int32_t k, std::int32_t count) {
    std::memcpy(Get(scheduler.run_counters, k), &count, sizeof count);
  }

  // Prepares the records and forgets what that printed.
  void Prepare() {
    PrepareWaitRecords(t.program, scheduler);
    t.terminal.report.clear();
  }

  TestProgram t;
  SchedulerState scheduler;
};

using Strings = std::vector<std::string>;

TEST_F(WaitRecordsTest, PrepareWarnsForEachShortRecordAndCountsEveryRecord) {
  Add("wait", "?5-JAN-????, 03:04:05 echo hi");
  Add("wait", "?5-JAN-????, 03:04:05");
  Add("wait", "");
  Add("wait", "  a \t b   c  ");
  PrepareWaitRecords(t.program, scheduler);

  const std::string warning = "Warning: < 3 words in wait-script event\a";
  EXPECT_EQ(Lines(), (Strings{warning, "LOG ! wait-event", warning, "LOG ! wait-event"}));
  ASSERT_EQ(Count(scheduler.run_counters), 4);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(Counter(k), 0) << "record " << k;
}

// A 2-word record whose pattern matches every stamp: warned about once at
// start, then skipped without a word on every pass.
TEST_F(WaitRecordsTest, TwoWordRecordWarnsOnceAndNeverFires) {
  Add("wait", R"(??-???-????, ??:??:??)");
  PrepareWaitRecords(t.program, scheduler);
  for (int pass = 0; pass < 3; ++pass) ScanWaitRecords(t.program, scheduler);

  EXPECT_EQ(Lines(), (Strings{"Warning: < 3 words in wait-script event\a", "LOG ! wait-event"}));
  EXPECT_TRUE(t.runner.started.empty());
  EXPECT_EQ(Counter(1), 0);
  EXPECT_FALSE(scheduler.exit_flag);
}

TEST(MatchStampTest, Table) {
  struct Case {
    const char* pattern;
    const char* stamp;
    bool match;
  } cases[] = {
      // Days 1-9 have a space where the tens digit would be.
      {"?5-JAN-????, 12:00:00", " 5-JAN-2027, 12:00:00.42", true},
      {"?5-JAN-????, 12:00:00", "15-JAN-2027, 12:00:00.00", true},
      {"?5-JAN-????, 12:00:00", "25-JAN-1999, 12:00:00.99", true},
      {"05-JAN-????, 12:00:00", " 5-JAN-2027, 12:00:00.42", false},
      {"?5-JAN-????, 12:00:00", " 5-FEB-2027, 12:00:00.42", false},
      {"?5-JAN-????, 12:00:00", " 5-JAN-2027, 12:00:01.00", false},
      {"?5-JAN-????, 12:00:00", " 6-JAN-2027, 12:00:00.00", false},
      // Compared by code: upper-casing is the caller's business.
      {"?5-jan-????, 12:00:00", " 5-JAN-2027, 12:00:00.42", false},
      // Without its comma the date word puts the space where the comma is.
      {R"(??-???-???? ??:??:??)", " 5-JAN-2027, 12:00:00.42", false},
      {R"(??-???-????, ??:??:??)", " 5-JAN-2027, 12:00:00.42", true},
      {R"(??-???-????, ??:??:??.??)", "31-DEC-2027, 23:59:59.99", true},
      // '?' stands for exactly one character.
      {"?5-JAN-????, 1?:00", " 5-JAN-2027, 12:00:00.42", true},
      {"?5-JAN-????, ?:00", " 5-JAN-2027, 12:00:00.42", false},
      // A shorter pattern matches every stamp that begins like it.
      {"", " 5-JAN-2027, 12:00:00.42", true},
      {"?5-JAN", " 5-JAN-2027, 12:00:00.42", true},
      {"?5-JAN-????, 12", " 5-JAN-2027, 12:59:59.99", true},
      {"?5-JAN-????, 12", " 5-JAN-2027, 13:00:00.00", false},
      // All 24 characters name one hundredth of a second.
      {" 5-JAN-2027, 12:00:00.42", " 5-JAN-2027, 12:00:00.42", true},
      {" 5-JAN-2027, 12:00:00.42", " 5-JAN-2027, 12:00:00.43", false},
      // Beyond the stamp's 24 characters nothing is compared.
      {" 5-JAN-2027, 12:00:00.42 echo", " 5-JAN-2027, 12:00:00.42", true},
      {" 5-JAN-2027, 12:00:00.43XYZ", " 5-JAN-2027, 12:00:00.42", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchStamp(c.pattern, c.stamp), c.match)
        << "'" << c.pattern << "' against '" << c.stamp << "'";
  }
}

// Whole records against a clock set to a given moment: one pass each.
TEST(ScanWaitRecordsTest, WhichRecordsFire) {
  struct Case {
    const char* record;
    int day, hour, minute, second, hundredths;
    bool fires;
  } cases[] = {
      {"?5-JAN-????, 12:00:00 echo", 5, 12, 0, 0, 0, true},
      {"?5-JAN-????, 12:00:00 echo", 5, 12, 0, 0, 99, true},
      {"?5-JAN-????, 12:00:00 echo", 15, 12, 0, 0, 50, true},
      {"?5-JAN-????, 12:00:00 echo", 5, 12, 0, 1, 0, false},
      {"05-JAN-????, 12:00:00 echo", 5, 12, 0, 0, 0, false},
      {"?5-jan-????, 12:00:00 echo", 5, 12, 0, 0, 0, true},
      {"?5-Jan-????, 12:00:00 echo", 25, 12, 0, 0, 0, true},
      {R"(??-???-???? ??:??:?? echo)", 5, 12, 0, 0, 0, false},
      {R"(??-???-???? ??:??:?? echo)", 15, 23, 59, 59, 99, false},
      {R"(??-???-????, ??:??:?? echo)", 15, 23, 59, 59, 99, true},
      {"  ?5-JAN-????,\t12:00   echo", 5, 12, 0, 30, 0, true},
      {"?5-JAN-????, 12:00:00.0 echo", 5, 12, 0, 0, 9, true},
      {"?5-JAN-????, 12:00:00.0 echo", 5, 12, 0, 0, 10, false},
  };
  for (const Case& c : cases) {
    TestProgram t;
    SchedulerState scheduler;
    AppendStoreText(t.program, "WAIT");
    AppendStoreText(t.program, c.record);
    t.clock.Set(2027, 1, c.day, c.hour, c.minute, c.second, c.hundredths);
    PrepareWaitRecords(t.program, scheduler);
    ScanWaitRecords(t.program, scheduler);
    EXPECT_EQ(t.runner.started.size(), c.fires ? 1u : 0u)
        << "'" << c.record << "' on day " << c.day << " at " << c.hour << ":" << c.minute << ":"
        << c.second << "." << c.hundredths;
  }
}

// A pattern longer than the stamp fires as its first 24 characters would.
TEST_F(WaitRecordsTest, PatternBeyondTheStampIsIgnored) {
  Add("wait", "?5-JAN-2027, 03:04:05.06XYZ echo long");
  Add("wait", "?5-JAN-2027, 03:04:05.07XYZ echo other");
  Prepare();
  ScanWaitRecords(t.program, scheduler);
  ASSERT_EQ(t.runner.started.size(), 1u);
  EXPECT_EQ(t.runner.started[0].text, "echo long");
}

TEST_F(WaitRecordsTest, CommandActionLinesInOrder) {
  Add("wait", "?5-jan-????,  03:04:05   echo   one\ttwo   three ");
  Prepare();
  ScanWaitRecords(t.program, scheduler);

  EXPECT_EQ(Lines(),
            (Strings{
                std::string("Event: now=") + kStartStamp + " set to=?5-JAN-????, 03:04:05 :",
                "LOG : time event :",
                ">echo",
                "Start number 1 at this session...",
                "LOG : (001/0001) :",
                "Parameters=one two three",
                "LOG echo one two three",
                "LOG ret: (Ex=  0;Er=  0)",
                "You are in mavik again!",
            }));
  ASSERT_EQ(t.runner.started.size(), 1u);
  EXPECT_EQ(t.runner.started[0].interpreter, "/bin/sh");
  EXPECT_EQ(t.runner.started[0].text, "echo one two three");
  EXPECT_EQ(Counter(1), 1);
  // Nothing waits after a command without the ONCE switch.
  EXPECT_TRUE(t.terminal.pauses.empty());
  EXPECT_FALSE(scheduler.exit_flag);
}

// The command word is shown and run as written; only the log lower-cases it.
TEST_F(WaitRecordsTest, CommandKeepsItsLetterCase) {
  Add("wait", "?5-JAN-????, 03:04:05 EcHo Hi");
  Prepare();
  ScanWaitRecords(t.program, scheduler);
  Strings lines = Lines();
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[2], ">EcHo");
  EXPECT_EQ(lines[5], "Parameters=Hi");
  EXPECT_EQ(lines[6], "LOG echo hi");
  ASSERT_EQ(t.runner.started.size(), 1u);
  EXPECT_EQ(t.runner.started[0].text, "EcHo Hi");
}

TEST_F(WaitRecordsTest, ThreeWordRecordHasNoParametersLine) {
  Add("wait", "?5-JAN-????, 03:04:05 true");
  Prepare();
  ScanWaitRecords(t.program, scheduler);
  Strings lines = Lines();
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("Parameters=", 0), std::string::npos);
  ASSERT_EQ(t.runner.started.size(), 1u);
  EXPECT_EQ(t.runner.started[0].text, "true ");
  EXPECT_EQ(lines.back(), "You are in mavik again!");
}

// Record index and count are zero-filled in the counter line; each firing
// counts in place, and a count past four digits widens its field.
TEST_F(WaitRecordsTest, CounterLineAndRepeatedFiring) {
  Add("wait", "01-JAN-1990, 00:00:00 never");
  Add("wait", "?5-JAN-????, 03:04:05 echo");
  Prepare();
  ScanWaitRecords(t.program, scheduler);
  t.clock.AdvanceMs(100);
  ScanWaitRecords(t.program, scheduler);
  EXPECT_EQ(Counter(1), 0);
  EXPECT_EQ(Counter(2), 2);

  SetCounter(2, 9999);
  t.terminal.report.clear();
  t.clock.AdvanceMs(100);
  ScanWaitRecords(t.program, scheduler);

  Strings lines = Lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[3], "Start number 10000 at this session...");
  EXPECT_EQ(lines[4], "LOG : (002/10000) :");
  EXPECT_EQ(Counter(2), 10000);
  EXPECT_EQ(t.runner.started.size(), 3u);
}

TEST_F(WaitRecordsTest, FiresOnEveryPassWithinItsSecond) {
  Add("wait", "?5-JAN-????, 03:04:05 echo");
  Prepare();
  // 03:04:05.06 and then every 300 ms: four passes in the second, one after.
  for (int pass = 0; pass < 5; ++pass) {
    ScanWaitRecords(t.program, scheduler);
    t.clock.AdvanceMs(300);
  }
  EXPECT_EQ(Counter(1), 4);
  std::vector<std::string> starts;
  for (const std::string& line : Lines()) {
    if (line.rfind("Start number", 0) == 0) starts.push_back(line);
  }
  EXPECT_EQ(starts,
            (Strings{"Start number 1 at this session...", "Start number 2 at this session...",
                     "Start number 3 at this session...", "Start number 4 at this session..."}));
}

// The record text is the expanded value, fetched at the moment of the pass.
TEST_F(WaitRecordsTest, RecordTextIsExpanded) {
  Add("when", "?5-JAN-????, 03:04:05");
  Add("wait", "%when% echo %who%");
  Add("who", "me");
  Prepare();
  ScanWaitRecords(t.program, scheduler);
  ASSERT_EQ(t.runner.started.size(), 1u);
  EXPECT_EQ(t.runner.started[0].text, "echo me");
}

TEST(WaitRecordsTestCases, BuiltInActionsAnyCase) {
  enum Kind { kShutdown, kList, kCommand };
  struct Case {
    const char* action;
    Kind kind;
  } cases[] = {
      {"*shutdown", kShutdown},   {"*SHUTDOWN", kShutdown}, {"*ShutDown", kShutdown},
      {"*Write_list", kList},     {"*WRITE_LIST", kList},   {"*write_List", kList},
      {"*shutdownx", kCommand},   {"shutdown", kCommand},   {"*shut", kCommand},
      {"*Write_lists", kCommand}, {"Write_list", kCommand}, {"*", kCommand},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    TestProgram t;
    SchedulerState scheduler;
    AppendStoreText(t.program, "LOGFILE");
    AppendStoreText(t.program, "m.log");
    t.log_files.files["m.log"] = "";
    // ONCE and AFTERLIST act after commands only.
    AppendStoreText(t.program, "ONCE!");
    AppendStoreText(t.program, "");
    AppendStoreText(t.program, "WL_AFTER!");
    AppendStoreText(t.program, "");
    AppendStoreText(t.program, "WAIT");
    AppendStoreText(t.program, ShortString("?5-JAN-????, 03:04:05 ") + c.action + " p");
    PrepareWaitRecords(t.program, scheduler);
    ScanWaitRecords(t.program, scheduler);

    const std::string& report = t.terminal.report;
    const std::string& log = t.log_files.files["m.log"];
    std::int32_t count;
    std::memcpy(&count, Get(scheduler.run_counters, 1), sizeof count);
    switch (c.kind) {
      case kShutdown:
        EXPECT_EQ(report, "SHUTDOWN event - Mavik terminating!..\a\n");
        EXPECT_NE(log.find(":: shutdown   :"), std::string::npos);
        EXPECT_EQ(log.find(": time event :"), std::string::npos);
        EXPECT_TRUE(scheduler.exit_flag);
        break;
      case kList:
        EXPECT_EQ(report.rfind("WRITELST event - Mavik report:\a\n-[?]---", 0), 0u);
        EXPECT_NE(report.find(" 1    0 ?5-JAN-????, 03:04:05 "), std::string::npos);
        EXPECT_NE(log.find(":: time event :"), std::string::npos);
        EXPECT_NE(log.find(":: Writing list"), std::string::npos);
        EXPECT_EQ(log.find(": cfg event  :"), std::string::npos);
        EXPECT_FALSE(scheduler.exit_flag);
        break;
      case kCommand:
        EXPECT_NE(report.find(std::string(">") + c.action + "\n"), std::string::npos);
        EXPECT_NE(report.find("Waiting (ONCE switch)...\n"), std::string::npos);
        EXPECT_FALSE(scheduler.exit_flag);
        break;
    }
    EXPECT_EQ(t.runner.started.size(), c.kind == kCommand ? 1u : 0u);
    EXPECT_EQ(count, c.kind == kCommand ? 1 : 0);
    if (c.kind != kCommand) {
      EXPECT_TRUE(t.terminal.pauses.empty());
      EXPECT_EQ(report.find("Event: now="), std::string::npos);
    }
  }
}

// The records behind a fired shutdown are still compared in the same pass,
// and a matching command among them runs.
TEST_F(WaitRecordsTest, ShutdownDoesNotEndThePass) {
  Add("wait", "?5-JAN-????, 03:04:05 *shutdown");
  Add("wait", "01-JAN-1990, 00:00:00 never");
  Add("wait", "?5-JAN-????, 03:04:05 echo after");
  Prepare();
  ScanWaitRecords(t.program, scheduler);

  Strings lines = Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "SHUTDOWN event - Mavik terminating!..\a");
  EXPECT_EQ(lines[1], "LOG : shutdown   :");
  EXPECT_EQ(lines[2].rfind("Event: now=", 0), 0u);
  EXPECT_EQ(lines.back(), "You are in mavik again!");
  ASSERT_EQ(t.runner.started.size(), 1u);
  EXPECT_EQ(t.runner.started[0].text, "echo after");
  EXPECT_EQ(Counter(3), 1);
  EXPECT_TRUE(scheduler.exit_flag);
}

// A failed start is the command runner's to report; the pass goes on.
TEST_F(WaitRecordsTest, FailedCommandDoesNotStopThePass) {
  Add("wait", "?5-JAN-????, 03:04:05 missing");
  Add("wait", "?5-JAN-????, 03:04:05 echo next");
  t.runner.result = RunResult{2, 0};
  Prepare();
  ScanWaitRecords(t.program, scheduler);
  EXPECT_EQ(t.runner.started.size(), 2u);
  EXPECT_EQ(Counter(1), 1);
  EXPECT_EQ(Counter(2), 1);
  Strings lines = Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "LOG ret: (Ex=  0;Er=  2)"), 2);
}

// After a command the ONCE wait sleeps in 500 ms steps until a key waits
// (never fewer than one step) or 120 steps have passed; it leaves the key
// for the main loop.
TEST(WaitRecordsTestCases, OnceWait) {
  struct Case {
    int key_after_pause;  // 0: a key waits already; -1: no key at all
    int pauses;
  } cases[] = {{0, 1}, {1, 1}, {3, 3}, {119, 119}, {-1, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key_after_pause);
    TestProgram t;
    SchedulerState scheduler;
    AppendStoreText(t.program, "ONCE!");
    AppendStoreText(t.program, "any value");
    AppendStoreText(t.program, "WAIT");
    AppendStoreText(t.program, R"(??-???-????, ??:??:?? echo)");
    PrepareWaitRecords(t.program, scheduler);
    if (c.key_after_pause == 0) t.terminal.keys.push_back('x');
    t.terminal.on_pause = [&] {
      if (static_cast<int>(t.terminal.pauses.size()) == c.key_after_pause) {
        t.terminal.keys.push_back('x');
      }
    };
    const std::int64_t start = t.clock.NowMs();
    ScanWaitRecords(t.program, scheduler);

    EXPECT_EQ(t.terminal.pauses, std::vector<int>(c.pauses, 500));
    EXPECT_EQ(t.clock.NowMs() - start, 500 * c.pauses);
    EXPECT_EQ(t.terminal.key_reads, 0);
    if (c.key_after_pause >= 0) {
      EXPECT_EQ(t.terminal.keys.size(), 1u);
    }
    const std::string tail = "You are in mavik again!\nWaiting (ONCE switch)...\n";
    EXPECT_EQ(t.terminal.report.substr(t.terminal.report.size() - tail.size()), tail);
  }
}

// In the ONCE wait the next record is compared only after the wait.
TEST_F(WaitRecordsTest, OnceWaitComesBeforeTheNextRecord) {
  Add("once!", "");
  Add("wait", "?5-JAN-????, 03:04:05 first");
  Add("wait", "?5-JAN-????, 03:04:?? second");
  Prepare();
  ScanWaitRecords(t.program, scheduler);
  // 60 s later the second record's stamp is 03:05:05, past its minute.
  ASSERT_EQ(t.runner.started.size(), 1u);
  EXPECT_EQ(t.runner.started[0].text, "first ");
  EXPECT_EQ(t.terminal.pauses.size(), 120u);
}

TEST_F(WaitRecordsTest, AfterListModeListsAfterEachCommand) {
  Add("wl_after!", "");
  Add("once!", "");
  Add("wait", "?5-JAN-????, 03:04:05 echo x");
  Prepare();
  t.terminal.keys.push_back('k');
  ScanWaitRecords(t.program, scheduler);

  Strings lines = Lines();
  auto at = std::find(lines.begin(), lines.end(), "You are in mavik again!");
  ASSERT_NE(at, lines.end());
  Strings tail(at, lines.end());
  ASSERT_GE(tail.size(), 5u);
  EXPECT_EQ(tail[1], "Waiting (ONCE switch)...");
  EXPECT_EQ(tail[2], "LOG : cfg event  :");
  EXPECT_EQ(tail[3].rfind("-[?]-------- INFORMATION.", 0), 0u);
  EXPECT_NE(std::find(tail.begin(), tail.end(), " 1    1 ?5-JAN-????, 03:04:05 echo x"),
            tail.end());
  EXPECT_NE(std::find(tail.begin(), tail.end(), "LOG : Writing list"), tail.end());
}

// A record without a reference is compiled once; it must fire exactly when
// MatchStamp says its pattern matches the stamp of the pass. Patterns are
// made from stamps with positions opened, changed and cut off.
TEST(ScanWaitRecordsTest, CompiledRecordsFireAsMatchStampSays) {
  std::uint32_t seed = 2027;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  const char* const kStamps[] = {" 5-JAN-2027, 03:04:05.06", "31-DEC-2027, 23:59:59.99",
                                 "29-FEB-2028, 12:00:00.00"};
  for (const char* stamp : kStamps) {
    SCOPED_TRACE(stamp);
    TestProgram t;
    SchedulerState scheduler;
    const int day = (stamp[0] == ' ' ? 0 : stamp[0] - '0') * 10 + (stamp[1] - '0');
    const std::string months = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
    const int month = static_cast<int>(months.find(std::string(stamp + 3, 3)) / 3 + 1);
    auto field = [stamp](int at) { return (stamp[at] - '0') * 10 + (stamp[at + 1] - '0'); };
    t.clock.Set(2000 + field(9), month, day, field(13), field(16), field(19), field(22));

    std::vector<std::string> expected;
    for (int r = 0; r < 200; ++r) {
      std::string pattern = stamp;
      for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (i == 12) continue;  // the space between the two words
        switch (next(8)) {
          case 0:
          case 1:
            pattern[i] = '?';
            break;
          case 2:
            if (next(4) == 0) pattern[i] = static_cast<char>('0' + next(10));
            break;
          case 3:
            if (std::isalpha(static_cast<unsigned char>(pattern[i])) && next(2) == 0) {
              pattern[i] = static_cast<char>(std::tolower(pattern[i]));
            }
            break;
        }
      }
      if (pattern[0] == ' ') pattern[0] = '?';   // a word never begins with a space
      const std::size_t length = 14 + next(15);  // the time word never empty
      if (length < pattern.size()) pattern.resize(length);
      if (length > pattern.size()) pattern += "XYZ";
      const std::string action = "r" + std::to_string(r);
      AppendStoreText(t.program, "WAIT");
      AppendStoreText(t.program, ShortString(pattern + " " + action));
      if (MatchStamp(UpperText(ShortString(pattern)), stamp)) expected.push_back(action + " ");
    }
    PrepareWaitRecords(t.program, scheduler);
    ScanWaitRecords(t.program, scheduler);
    std::vector<std::string> fired;
    for (const auto& started : t.runner.started) fired.push_back(started.text);
    EXPECT_EQ(fired, expected);
    EXPECT_FALSE(expected.empty());
  }
}

// A pass reads the clock once for its stamp, however many records it holds;
// a record's text is expanded no more than once a pass, and only when a
// "now" reaches its pattern (then each %now% reads the clock again). A text
// that no "now" reaches is taken as it was expanded at preparation.
TEST_F(WaitRecordsTest, ClockReadsOfAPass) {
  struct Case {
    const char* record;
    int copies;
    int stamps;  // per pass
  } cases[] = {
      {"01-JAN-1990, 00:00:00 never", 1, 1},
      {"01-JAN-1990, 00:00:00 never", 50, 1},
      {"01-JAN-1990, 00:00:00 never %now%", 3, 1},  // the pattern never changes
      {"%day% 00:00:00 never", 3, 1},
      {"short", 1, 1},
      {"%now%", 1, 2},             // two words: the one expansion shows it
      {"1%now% never", 3, 1 + 3},  // a "1" before the stamp's day never matches
      {"1%now% %now% never", 2, 1 + 2 * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    TestProgram t;
    SchedulerState scheduler;
    AppendStoreText(t.program, "DAY");
    AppendStoreText(t.program, "01-JAN-1990,");
    for (int i = 0; i < c.copies; ++i) {
      AppendStoreText(t.program, "WAIT");
      AppendStoreText(t.program, c.record);
    }
    PrepareWaitRecords(t.program, scheduler);
    for (int pass = 1; pass <= 3; ++pass) {
      const int before = t.clock.time_reads;
      ScanWaitRecords(t.program, scheduler);
      EXPECT_EQ(t.clock.time_reads - before, c.stamps) << "pass " << pass;
    }
    EXPECT_TRUE(t.runner.started.empty());
  }
}

// The pass's stamp is taken afresh after a record fires, so a command that
// runs into the next second leaves the records behind it to the stamp of the
// moment they are reached, as before; the records before it are not met again.
TEST_F(WaitRecordsTest, AFiringRecordRenewsThePassStamp) {
  t.clock.Set(2027, 1, 5, 3, 4, 5, 90);
  Add("wait", "??-???-????, 03:04:05 first");
  Add("wait", "??-???-????, 03:04:06 second");
  Add("wait", "??-???-????, 03:04:05 third");
  t.runner.on_run = [&](const FakeProgramRunner::Started&) {
    t.clock.AdvanceMs(500);
    return RunResult{};
  };
  Prepare();
  ScanWaitRecords(t.program, scheduler);
  std::vector<std::string> fired;
  for (const auto& started : t.runner.started) fired.push_back(started.text);
  EXPECT_EQ(fired, (std::vector<std::string>{"first ", "second "}));
}

// A record with a reference is matched on the text of the moment: one whose
// pattern takes the stamp itself matches every pass.
TEST_F(WaitRecordsTest, ARecordWithTheStampInItsPatternFollowsTheClock) {
  Add("wait", "%now% echo");
  t.clock.Set(2027, 1, 15, 3, 4, 5, 6);  // no leading space, which no word keeps
  Prepare();
  for (int pass = 0; pass < 3; ++pass) {
    ScanWaitRecords(t.program, scheduler);
    t.clock.AdvanceMs(1234);
  }
  EXPECT_EQ(Counter(1), 3);
}

// Whether a record's pattern can change while the program waits: only when
// the clock reaches its first two words, directly or through other keys.
TEST(PrepareWaitRecordsTest, PatternsThatFollowTheClock) {
  struct Case {
    const char* record;
    bool follows;
    const char* pattern;  // as prepared, when it does not follow
  } cases[] = {
      {R"(??-???-????, ??:??:?? echo)", false, R"(??-???-????, ??:??:??)"},
      {R"(??-???-????, ??:??:?? echo %now%)", false, R"(??-???-????, ??:??:??)"},
      {"%day% %time% echo", false, R"(??-???-????, 12:00)"},
      {"%day% 12:00 %now%", false, R"(??-???-????, 12:00)"},
      {"%day% 12:00 x%now%", false, R"(??-???-????, 12:00)"},
      {R"(?5-jan-????, 12:00 %%now%% x)", false, "?5-JAN-????, 12:00"},
      {"%now% echo", true, ""},
      {"%clock% echo", true, ""},
      {"x%now% y z", true, ""},
      {"a b%now% c", true, ""},
      {"%now%", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    TestProgram t;
    SchedulerState scheduler;
    for (auto [key, value] : {std::pair{"DAY", R"(??-???-????,)"}, std::pair{"TIME", "12:00"},
                              std::pair{"CLOCK", "%now%"}}) {
      AppendStoreText(t.program, key);
      AppendStoreText(t.program, value);
    }
    AppendStoreText(t.program, "WAIT");
    AppendStoreText(t.program, R"(??-???-1999, 00:00 steady)");
    AppendStoreText(t.program, "WAIT");
    AppendStoreText(t.program, c.record);
    PrepareWaitRecords(t.program, scheduler);
    ASSERT_EQ(scheduler.records.size(), 2u);
    EXPECT_FALSE(scheduler.records[0].follows_clock);
    EXPECT_EQ(scheduler.records[1].follows_clock, c.follows);
    EXPECT_EQ(scheduler.patterns_follow_clock, c.follows);
    if (!c.follows) {
      EXPECT_EQ(scheduler.records[1].pattern, c.pattern);
    }
  }
}

// Without the two switches nothing follows the command.
TEST_F(WaitRecordsTest, NoSwitchesNothingAfterTheCommand) {
  Add("wait", "?5-JAN-????, 03:04:05 echo x");
  Prepare();
  ScanWaitRecords(t.program, scheduler);
  EXPECT_EQ(Lines().back(), "You are in mavik again!");
  EXPECT_EQ(t.terminal.report.find("INFORMATION"), std::string::npos);
}

}  // namespace
}  // namespace mavik
