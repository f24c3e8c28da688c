#include "scheduler/event_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "program/store_access.h"
#include "scheduler/wait_records.h"
#include "store/block_list.h"
#include "support/text.h"
#include "tests/test_program.h"
#include "tests/test_texts.h"

namespace mavik {
namespace {

using Strings = std::vector<std::string>;

const std::string kHeader =
    "-[?]-------- INFORMATION. Now waiting for events: --------------------------";
const std::string kColumns = "#  Cld  Date         Time        Command with all atributes";
const std::string kRule(76, '-');

// The one log file is standard output, so the list's log line shows up in
// the report at the place where it is written.
class EventListTest : public ::testing::Test {
 protected:
  EventListTest() {
    Add("logfile", "");
    scheduler.start_stamp = " 1-JAN-2027, 00:00:00.00";
  }

  void Add(std::string_view key, std::string_view value) {
    AppendStoreText(t.program, UpperText(ShortString(key)));
    AppendStoreText(t.program, ShortString(value));
  }

  // Records and counters as the driver has them before the list.
  void Prepare() {
    PrepareWaitRecords(t.program, scheduler);
    t.terminal.report.clear();
  }
  void SetCounter(std::int32_t k, std::int32_t count) {
    std::memcpy(Get(scheduler.run_counters, k), &count, sizeof count);
  }

  // The report as lines; a log line becomes "LOG " and its message.
  Strings Lines() const { return ReportLines(t.terminal.report); }

  std::string ActiveRow() {
    return " 0 ???? " + NowStamp(t.program).str() + " >>>ACTIVE NOW<<< (WriteListOfEvents event)";
  }

  TestProgram t;
  SchedulerState scheduler;
};

TEST_F(EventListTest, HeaderAndRulesAre76Wide) {
  EXPECT_EQ(kHeader.size(), 76u);
  WriteListOfEvents(t.program, scheduler);
  Strings lines = Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], kHeader);
  EXPECT_EQ(lines[1], kColumns);
  EXPECT_EQ(lines[2], kRule);
}

// Without records: the head, the rule, the log line, the status line and an
// empty line, nothing else.
TEST_F(EventListTest, WithoutRecords) {
  WriteListOfEvents(t.program, scheduler);
  EXPECT_EQ(Lines(), (Strings{
                         kHeader,
                         kColumns,
                         kRule,
                         ActiveRow(),
                         kRule,
                         "LOG : Writing list",
                         "Started  1-JAN-2027, 00:00:00.00 ONCE mode disabled, "
                         "AFTERLIST mode disabled",
                         "",
                     }));
  EXPECT_EQ(t.terminal.report.substr(t.terminal.report.size() - 2), "\n\n");
}

TEST_F(EventListTest, OneRowPerRecordWithItsCount) {
  const std::string head = "01-JAN-1990, 00:00:00 ab ";
  const std::string seventy = head + std::string(70 - head.size(), 'x');
  const std::string seventy_one = head + std::string(71 - head.size(), 'y');
  Add("wait", "?5-JAN-????, 12:00:00 echo");
  Add("wait", R"(??-???-????,)"
              "   ??:??    echo  two\tspaced");
  Add("wait", "too short");
  Add("wait", seventy);
  Add("wait", seventy_one);
  Add("who", "me");
  Add("wait", "01-JAN-1990, 00:00:00 echo %who%");
  Prepare();
  SetCounter(2, 3);
  SetCounter(6, 12345);
  WriteListOfEvents(t.program, scheduler);

  const std::string row5 = seventy_one.substr(0, 67) + "...";
  Strings lines = Lines();
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[3], ActiveRow());
  EXPECT_EQ(lines[4], " 1    0 ?5-JAN-????, 12:00:00 echo");
  // The record text is shown whole and unsplit, with its own spacing.
  EXPECT_EQ(lines[5],
            " 2    3 "
            R"(??-???-????,)"
            "   ??:??    echo  two\tspaced");
  EXPECT_EQ(lines[6], " 3    0 too short");
  EXPECT_EQ(lines[7], " 4    0 " + seventy);
  EXPECT_EQ(lines[8], " 5    0 " + row5);
  // Expanded, and a count beyond four digits widens its field.
  EXPECT_EQ(lines[9], " 6 12345 01-JAN-1990, 00:00:00 echo me");
  EXPECT_EQ(lines[10], kRule);
  EXPECT_EQ(lines[11], "LOG : Writing list");
}

// Numbers up to 99 are right-aligned in two places; from 100 on the field
// widens and the row moves right.
TEST_F(EventListTest, RecordNumberField) {
  for (int k = 1; k <= 100; ++k) Add("wait", "01-JAN-1990, 00:00:00 c");
  Prepare();
  WriteListOfEvents(t.program, scheduler);
  Strings lines = Lines();
  ASSERT_EQ(lines.size(), 4u + 100u + 4u);
  EXPECT_EQ(lines[4], " 1    0 01-JAN-1990, 00:00:00 c");
  EXPECT_EQ(lines[4 + 9], "10    0 01-JAN-1990, 00:00:00 c");
  EXPECT_EQ(lines[4 + 98], "99    0 01-JAN-1990, 00:00:00 c");
  EXPECT_EQ(lines[4 + 99], "100    0 01-JAN-1990, 00:00:00 c");
}

TEST(EventListTestCases, StatusLineShowsBothSwitches) {
  struct Case {
    bool once, after;
    const char* tail;
  } cases[] = {
      {false, false, "ONCE mode disabled, AFTERLIST mode disabled"},
      {true, false, "ONCE mode enabled,  AFTERLIST mode disabled"},
      {false, true, "ONCE mode disabled, AFTERLIST mode enabled"},
      {true, true, "ONCE mode enabled,  AFTERLIST mode enabled"},
  };
  for (const Case& c : cases) {
    TestProgram t;
    SchedulerState scheduler;
    scheduler.start_stamp = "12-MAR-2027, 08:09:10.11";
    // Any value switches a mode on, the empty one too.
    if (c.once) {
      AppendStoreText(t.program, "ONCE!");
      AppendStoreText(t.program, "");
    }
    if (c.after) {
      AppendStoreText(t.program, "WL_AFTER!");
      AppendStoreText(t.program, "off");
    }
    WriteListOfEvents(t.program, scheduler);
    const std::string status = std::string("Started 12-MAR-2027, 08:09:10.11 ") + c.tail + "\n\n";
    const std::string& report = t.terminal.report;
    ASSERT_GE(report.size(), status.size());
    EXPECT_EQ(report.substr(report.size() - status.size()), status);
    // The AFTERLIST text begins in the same column either way.
    EXPECT_EQ(status.find("AFTERLIST"), 8u + 24u + 1u + 20u);
  }
}

// The moment row shows when the list is printed, the status line when the
// program started; the list itself changes nothing.
TEST_F(EventListTest, MomentRowIsNowAndChangesNothing) {
  Add("wait", "?5-JAN-????, 03:04:05 echo");
  Prepare();
  SetCounter(1, 7);
  t.clock.Set(2027, 2, 28, 22, 33, 44, 55);
  WriteListOfEvents(t.program, scheduler);
  Strings lines = Lines();
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[3],
            " 0 ???? 28-FEB-2027, 22:33:44.55 >>>ACTIVE NOW<<< (WriteListOfEvents event)");
  EXPECT_EQ(lines[4], " 1    7 ?5-JAN-????, 03:04:05 echo");
  EXPECT_EQ(lines[7].rfind("Started  1-JAN-2027, 00:00:00.00 ", 0), 0u);

  std::int32_t count;
  std::memcpy(&count, Get(scheduler.run_counters, 1), sizeof count);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(Count(scheduler.run_counters), 1);
  EXPECT_FALSE(scheduler.exit_flag);
}

// Every log file gets the one log line.
TEST(EventListLogTest, WritingListGoesToEveryLogFile) {
  TestProgram t;
  SchedulerState scheduler;
  for (const char* name : {"a.log", "b.log"}) {
    AppendStoreText(t.program, "LOGFILE");
    AppendStoreText(t.program, name);
    t.log_files.files[name] = "";
  }
  WriteListOfEvents(t.program, scheduler);
  for (const char* name : {"a.log", "b.log"}) {
    const std::string& log = t.log_files.files[name];
    EXPECT_EQ(log.rfind("MAVIK       :: Writing list       at ", 0), 0u) << name;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << name;
  }
}

// A failed write stops the program with the write's error as exit code.
TEST(EventListLogTest, FailedWriteStops) {
  TestProgram t;
  SchedulerState scheduler;
  t.terminal.report_error = 28;
  EXPECT_EQ(ExitCodeOf([&] { WriteListOfEvents(t.program, scheduler); }), 28);
}

}  // namespace
}  // namespace mavik
