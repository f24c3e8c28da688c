#include "patterns/cron_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patterns/civil_moment.h"
#include "patterns/cron_schedule.h"
#include "platform/local_zone_fake.h"

namespace mavik {
namespace {

CronSchedule Schedule(const char* line) {
  const CronRecord record = ParseCronRecord(line);
  EXPECT_TRUE(record.ok) << line;
  return record.schedule;
}

// Each run as the wall clock shows its first look, and the real time then.
std::vector<std::string> Runs(const std::vector<LocalWindow>& runs) {
  std::vector<std::string> out;
  for (const LocalWindow& w : runs) {
    const CivilMoment utc = FromHundredths(w.first_utc);
    out.push_back(StampOf(w.first).str().substr(0, 21) + " = " + StampOf(utc).str().substr(13, 5) +
                  " UTC");
  }
  return out;
}

// Berlin in 2027: the clock goes from 02:00 to 03:00 on 28 March and from
// 03:00 back to 02:00 on 31 October, both at 01:00 UTC.
TEST(CronRunsTest, AFixedTimeInTheSkippedHourRunsRightAfterTheChange) {
  FakeLocalZone zone = CentralEurope2027();
  const std::int64_t from = UtcHundredths(2027, 3, 27, 0, 0);
  EXPECT_EQ(Runs(NextCronRuns(zone, Schedule("30 2 * * * c"), from, 3)),
            (std::vector<std::string>{"27-MAR-2027, 02:30:00 = 01:30 UTC",
                                      "28-MAR-2027, 03:00:00 = 01:00 UTC",
                                      "29-MAR-2027, 02:30:00 = 00:30 UTC"}));
  // A run at the first minute after the skip is one run, not two.
  EXPECT_EQ(Runs(NextCronRuns(zone, Schedule("0 2,3 28 3 * c"), from, 2)),
            (std::vector<std::string>{"28-MAR-2027, 03:00:00 = 01:00 UTC",
                                      // The fake zone keeps winter time after 2027.
                                      "28-MAR-2028, 02:00:00 = 01:00 UTC"}));
  // By the wall clock: what the skip leaves out does not run.
  EXPECT_EQ(
      Runs(NextCronRuns(zone, Schedule("*/30 * 28 3 * c"), UtcHundredths(2027, 3, 28, 0, 20), 3)),
      (std::vector<std::string>{"28-MAR-2027, 01:30:00 = 00:30 UTC",
                                "28-MAR-2027, 03:00:00 = 01:00 UTC",
                                "28-MAR-2027, 03:30:00 = 01:30 UTC"}));
}

TEST(CronRunsTest, AFixedTimeInTheRepeatedHourRunsOnce) {
  FakeLocalZone zone = CentralEurope2027();
  const std::int64_t from = UtcHundredths(2027, 10, 30, 12, 0);
  EXPECT_EQ(Runs(NextCronRuns(zone, Schedule("30 2 * * * c"), from, 2)),
            (std::vector<std::string>{"31-OCT-2027, 02:30:00 = 00:30 UTC",
                                      " 1-NOV-2027, 02:30:00 = 01:30 UTC"}));
  // By the wall clock: an hourly run keeps its hour apart in real time.
  EXPECT_EQ(
      Runs(NextCronRuns(zone, Schedule("30 * * * * c"), UtcHundredths(2027, 10, 31, 0, 0), 3)),
      (std::vector<std::string>{"31-OCT-2027, 02:30:00 = 00:30 UTC",
                                "31-OCT-2027, 02:30:00 = 01:30 UTC",
                                "31-OCT-2027, 03:30:00 = 02:30 UTC"}));
  EXPECT_EQ(Runs(NextCronRuns(zone, Schedule("@hourly c"), UtcHundredths(2027, 10, 31, 0, 30), 2)),
            (std::vector<std::string>{"31-OCT-2027, 02:00:00 = 01:00 UTC",
                                      "31-OCT-2027, 03:00:00 = 02:00 UTC"}));
}

TEST(CronRunsTest, AWindowOpenAtTheStartIsTheMinuteFromThere) {
  FakeLocalZone zone(3600);
  const std::int64_t from = UtcHundredths(2027, 1, 5, 8, 0) + 1234;  // 09:00:12.34
  const std::vector<LocalWindow> runs = NextCronRuns(zone, Schedule("0 9 * * * c"), from, 2);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs[0].began_earlier);
  EXPECT_EQ(StampOf(runs[0].first).str(), " 5-JAN-2027, 09:00:12.34");
  EXPECT_EQ(StampOf(runs[0].last).str(), " 5-JAN-2027, 09:00:59.99");
  EXPECT_FALSE(runs[1].began_earlier);
  EXPECT_EQ(StampOf(runs[1].first).str(), " 6-JAN-2027, 09:00:00.00");
}

// Looks at the clock as a waiter makes them: wall and real minute.
struct Look {
  std::int64_t wall;
  std::int64_t real;
  bool runs;
};

TEST(CronRunsTest, AClockSetBackComesRoundAgainAndOneSetForwardSkips) {
  const CronSchedule at_nine = Schedule("0 9 * * * c");
  const std::int64_t nine = WallMinuteOf(2027, 1, 5, 9, 0);
  const std::int64_t real = nine - 60;  // an hour east of UTC
  const struct {
    const char* what;
    std::vector<Look> looks;
  } cases[] = {
      {"each look of the minute after the first",
       {{nine - 1, real - 1, false},
        {nine, real, true},
        {nine, real, false},
        {nine + 1, real + 1, false}}},
      {"set back inside the minute", {{nine, real, true}, {nine, real, false}}},
      {"set back across the minute and forward again",
       {{nine, real, true}, {nine - 1, real - 1, false}, {nine, real, true}}},
      {"set forward over the minute", {{nine - 5, real - 5, false}, {nine + 5, real + 5, false}}},
      {"set forward onto the minute", {{nine - 300, real - 300, false}, {nine, real, true}}},
  };
  for (const auto& c : cases) {
    CronProgress progress;
    for (std::size_t i = 0; i < c.looks.size(); ++i) {
      const Look& look = c.looks[i];
      EXPECT_EQ(CronRunsNow(at_nine, progress, look.wall, look.real), look.runs)
          << c.what << ", look " << i;
    }
  }
}

}  // namespace
}  // namespace mavik
