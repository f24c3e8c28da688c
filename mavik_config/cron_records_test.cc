#include "mavik_config/cron_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mavik_config/plan.h"
#include "patterns/civil_moment.h"
#include "platform/local_zone_fake.h"

namespace mavik {
namespace {

RecordForecast Cron(int index, const std::string& text) {
  RecordForecast f;
  f.index = index;
  f.cron = true;
  f.text = text;
  return f;
}

Plan DayOf(LocalZone& zone, int month, int day, const std::vector<RecordForecast>& records) {
  NextReport report;
  report.records = records;
  CivilMoment from;
  from.year = 2027;
  from.month = month;
  from.day = day;
  return GatherPlan(zone, report, SpanFrom(zone, from, 1));
}

// The plan's cron lanes are the runs the waiter makes: over the day summer
// time begins, a run in the skipped hour lands right after it and a minute
// by minute record has 23 hours of runs, drawn as bands.
TEST(CronPlanTest, TheDaySummerTimeBegins) {
  FakeLocalZone zone = CentralEurope2027();
  const Plan plan = DayOf(zone, 3, 28, {Cron(1, "30 2 * * * x"), Cron(2, "* * * * * y")});
  ASSERT_EQ(plan.lanes.size(), 2u);
  const PlanLane& skipped = plan.lanes[0];
  ASSERT_EQ(skipped.windows.size(), 1u);
  EXPECT_EQ(StampOf(skipped.windows[0].first).str(), "28-MAR-2027, 03:00:00.00");
  const PlanLane& every = plan.lanes[1];
  EXPECT_TRUE(every.dense);
  EXPECT_EQ(every.window_count, 23 * 60);
  EXPECT_FALSE(every.count_estimated);
}

TEST(CronPlanTest, ARecordWithoutARunInTheSpanTellsItsNext) {
  FakeLocalZone zone(3600);
  const Plan plan = DayOf(zone, 1, 5, {Cron(1, "0 0 1 JAN * x")});
  ASSERT_EQ(plan.lanes.size(), 1u);
  EXPECT_TRUE(plan.lanes[0].windows.empty());
  EXPECT_TRUE(plan.lanes[0].has_later);
  EXPECT_EQ(StampOf(plan.lanes[0].later).str(), " 1-JAN-2028, 00:00:00.00");
}

}  // namespace
}  // namespace mavik
