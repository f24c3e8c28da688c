// Cron records in the running waiter, on the fakes: the fake clock moves by
// the waiter's own pauses and sleeps, so hours take no real time.

#include "scheduler/cron_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/startup.h"
#include "platform/civil_days.h"
#include "program/store_access.h"
#include "scheduler/driver.h"
#include "scheduler/reload.h"
#include "scheduler/wait_records.h"
#include "store/block_list.h"
#include "support/text.h"
#include "tests/test_program.h"
#include "tests/test_texts.h"

namespace mavik {
namespace {

using Strings = std::vector<std::string>;
using Entries = std::vector<std::pair<std::string, std::string>>;

constexpr std::int64_t kMinuteMs = 60 * 1000;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;

struct Outcome {
  Strings events;  // the "Event:" lines
  Strings lines;   // the whole report, log lines as "LOG ..."
  int passes = 0;
};

// Runs the main sequence from the local moment for span ms, then stops it.
// zone: FakeClock::zone_offsets; script may add arrivals.
Outcome Simulate(const Entries& entries, int year, int month, int day, int hour, int minute,
                 int second, std::int64_t span,
                 const std::map<std::int64_t, std::int64_t>& zone = {},
                 const std::function<void(TestProgram&)>& script = {}) {
  auto t = std::make_unique<TestProgram>();
  SchedulerState scheduler;
  AppendStoreText(t->program, "LOGFILE");
  AppendStoreText(t->program, "");
  for (const auto& [key, value] : entries) {
    AppendStoreText(t->program, UpperText(ShortString(key)));
    AppendStoreText(t->program, ShortString(value));
  }
  t->clock.zone_offsets = zone;
  t->clock.Set(year, month, day, hour, minute, second, 0);
  TestProgram& p = *t;
  t->terminal.wait_sleeps = true;
  t->terminal.arrivals.emplace(t->clock.NowMs() + span, [&p] { p.end.stop_requested = true; });
  if (script) script(*t);
  ExitCodeOf([&] { RunMainSequence(t->program, scheduler); });
  Outcome out;
  out.lines = ReportLines(t->terminal.report);
  for (const std::string& line : out.lines) {
    if (line.rfind("Event: now=", 0) == 0) out.events.push_back(line);
  }
  for (int pause : t->terminal.pauses) out.passes += pause == 100;
  return out;
}

std::int64_t UtcMs(int year, int month, int day, int hour, int minute) {
  return DaysFromCivil(year, month, day) * kMsPerDay + (hour * 60 + minute) * kMinuteMs;
}

// Berlin in 2027: summer time from 01:00 UTC on 28 March to 01:00 UTC on
// 31 October.
const std::map<std::int64_t, std::int64_t> kBerlin = {{UtcMs(2027, 1, 1, 0, 0), kHourMs},
                                                      {UtcMs(2027, 3, 28, 1, 0), 2 * kHourMs},
                                                      {UtcMs(2027, 10, 31, 1, 0), kHourMs}};

TEST(CronRecordsTest, EveryMinuteRunsOnceAtSecondZeroAndSleepsBetween) {
  const Outcome out =
      Simulate({{"cron", "* * * * * echo tick"}}, 2027, 1, 5, 3, 4, 5, 4 * kMinuteMs);
  EXPECT_EQ(out.events, (Strings{"Event: now= 5-JAN-2027, 03:04:05.00 set to=* * * * * :",
                                 "Event: now= 5-JAN-2027, 03:05:00.00 set to=* * * * * :",
                                 "Event: now= 5-JAN-2027, 03:06:00.00 set to=* * * * * :",
                                 "Event: now= 5-JAN-2027, 03:07:00.00 set to=* * * * * :",
                                 "Event: now= 5-JAN-2027, 03:08:00.00 set to=* * * * * :"}));
  // One pass at each wake, not ten a second through the minute.
  EXPECT_LT(out.passes, 20);
}

TEST(CronRecordsTest, CronRecordsComeAfterTheWaitRecordsAndRunLikeThem) {
  const Outcome out = Simulate({{"cron", "*/15  *  *  *  *   show  a   b"},
                                {"wait", R"(??-???-????, 03:14:00.00 first)"},
                                {"cron", "@hourly *Write_list"}},
                               2027, 1, 5, 3, 14, 0, 47 * kMinuteMs);
  const Strings wait = {
      "Event: now= 5-JAN-2027, 03:14:00.00 set to=??-???-????, 03:14:00.00 :",
      "LOG : time event :",
      ">first",
      "Start number 1 at this session...",
      "LOG : (001/0001) :",
  };
  const Strings cron = {
      "Event: now= 5-JAN-2027, 03:15:00.00 set to=*/15 * * * * :",
      "LOG : time event :",
      ">show",
      "Start number 1 at this session...",
      "LOG : (002/0001) :",
      "Parameters=a b",
  };
  // At 04:00 the list shows every record in its number, the cron ones last.
  const Strings rows = {
      " 1    1 ??-???-????, 03:14:00.00 first",
      " 2    4 */15  *  *  *  *   show  a   b",
      " 3    0 @hourly *Write_list",
  };
  for (const Strings* lines : {&wait, &cron, &rows}) {
    EXPECT_NE(std::search(out.lines.begin(), out.lines.end(), lines->begin(), lines->end()),
              out.lines.end())
        << (*lines)[0];
  }
}

TEST(CronRecordsTest, ABadScheduleIsWarnedAboutAndNeverRuns) {
  const Outcome out = Simulate({{"cron", "61 * * * * echo"}, {"cron", "0 0 30 FEB * echo"}}, 2027,
                               1, 5, 3, 4, 5, 2 * kMinuteMs);
  EXPECT_TRUE(out.events.empty());
  const Strings warnings = {
      "Warning: minute: \"61\" is out of range 0-59 in cron-script event\a", "LOG ! cron-event",
      "Warning: day of month \"30\" never comes in month \"FEB\" in cron-script event\a",
      "LOG ! cron-event"};
  EXPECT_NE(std::search(out.lines.begin(), out.lines.end(), warnings.begin(), warnings.end()),
            out.lines.end());
}

TEST(CronRecordsTest, SummerTimeInBerlin) {
  const struct {
    const char* what;
    Entries entries;
    int month, day, hour;
    Strings events;
  } cases[] = {
      {"a fixed time in the skipped hour runs right after it",
       {{"cron", "30 2 * * * x"}, {"cron", "*/30 2 * * * y"}},
       3,
       28,
       1,
       // By the wall clock: what the skip leaves out does not run.
       {"Event: now=28-MAR-2027, 03:00:00.00 set to=30 2 * * * :"}},
      {"a fixed time in the repeated hour runs once, the wall clock's twice",
       {{"cron", "30 2 * * * x"}, {"cron", "30 * * * * y"}},
       10,
       31,
       1,
       {"Event: now=31-OCT-2027, 01:30:00.00 set to=30 * * * * :",
        "Event: now=31-OCT-2027, 02:30:00.00 set to=30 2 * * * :",
        "Event: now=31-OCT-2027, 02:30:00.00 set to=30 * * * * :",
        "Event: now=31-OCT-2027, 02:30:00.00 set to=30 * * * * :",
        "Event: now=31-OCT-2027, 03:30:00.00 set to=30 * * * * :"}},
  };
  for (const auto& c : cases) {
    const Outcome out = Simulate(c.entries, 2027, c.month, c.day, c.hour, 0, 0,
                                 3 * kHourMs + 45 * kMinuteMs, kBerlin);
    EXPECT_EQ(out.events, c.events) << c.what;
  }
}

TEST(CronRecordsTest, AClockSetBackRunsAgainOnlyWhenItComesRoundAgain) {
  const Entries nine = {{"cron", "0 9 * * * x"}};
  const Outcome within =
      Simulate(nine, 2027, 1, 5, 8, 59, 50, 3 * kMinuteMs, {}, [](TestProgram& t) {
        t.terminal.arrivals.emplace(t.clock.NowMs() + 40000, [&t] { t.clock.StepMs(-20000); });
      });
  EXPECT_EQ(within.events, (Strings{"Event: now= 5-JAN-2027, 09:00:00.00 set to=0 9 * * * :"}));
  const Outcome across =
      Simulate(nine, 2027, 1, 5, 8, 59, 50, 3 * kMinuteMs, {}, [](TestProgram& t) {
        t.terminal.arrivals.emplace(t.clock.NowMs() + 40000, [&t] { t.clock.StepMs(-60000); });
      });
  EXPECT_EQ(across.events, (Strings{"Event: now= 5-JAN-2027, 09:00:00.00 set to=0 9 * * * :",
                                    "Event: now= 5-JAN-2027, 09:00:00.00 set to=0 9 * * * :"}));
  const Outcome forward =
      Simulate(nine, 2027, 1, 5, 8, 59, 50, 3 * kMinuteMs, {}, [](TestProgram& t) {
        t.terminal.arrivals.emplace(t.clock.NowMs() + 5000, [&t] { t.clock.StepMs(120000); });
      });
  EXPECT_TRUE(forward.events.empty());
}

constexpr const char* kMain = "/opt/mavik/mavik.cfg";

TEST(CronRecordsTest, AReloadKeepsWhatAnUnchangedRecordHasRunAndStartsAChangedOne) {
  TestProgram t;
  SchedulerState scheduler;
  t.clock.Set(2027, 1, 5, 9, 0, 0, 0);
  t.read_files.files[kMain] = "logfile=\ncron=0 9 * * * same\ncron=0 9 * * * old\n";
  ConfigStartup(t.program);
  PrepareWaitRecords(t.program, scheduler);
  ScanWaitRecords(t.program, scheduler);
  t.clock.AdvanceMs(20000);
  t.read_files.files[kMain] = "logfile=\ncron=0 9 * * * same\ncron=0 9 * * * new\n";
  t.terminal.report.clear();
  Reload(t.program, scheduler);
  ScanWaitRecords(t.program, scheduler);
  Strings events;
  for (const std::string& line : ReportLines(t.terminal.report)) {
    if (line.rfind(">", 0) == 0) events.push_back(line);
  }
  EXPECT_EQ(events, (Strings{">new"}));
}

}  // namespace
}  // namespace mavik
