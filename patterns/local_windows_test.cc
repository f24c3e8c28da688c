#include "patterns/local_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patterns/civil_moment.h"
#include "patterns/wait_pattern.h"
#include "platform/civil_days.h"
#include "platform/local_zone_fake.h"

namespace mavik {
namespace {

// Patterns holding "??-" are raw strings, so that no compiler warns of trigraphs.

std::vector<std::string> Firsts(const std::vector<LocalWindow>& windows) {
  std::vector<std::string> out;
  for (const LocalWindow& w : windows) {
    out.push_back(StampOf(w.first).str() + " / " + StampOf(w.last).str());
  }
  return out;
}

TEST(LocalWindowsTest, AWindowInTheSkippedHourDoesNotHappen) {
  FakeLocalZone zone = CentralEurope2027();
  const WaitPattern half_past_two = CompilePattern(R"(??-MAR-2027, 02:30)");
  const auto windows = NextLocalWindows(zone, half_past_two, UtcHundredths(2027, 3, 27, 0, 0), 2);
  EXPECT_EQ(Firsts(windows),
            (std::vector<std::string>{"27-MAR-2027, 02:30:00.00 / 27-MAR-2027, 02:30:59.99",
                                      "29-MAR-2027, 02:30:00.00 / 29-MAR-2027, 02:30:59.99"}));
  // A window across the skip goes on after it in real time, unbroken.
  const WaitPattern early = CompilePattern(R"(28-MAR-2027, 0)");
  const auto across = NextLocalWindows(zone, early, UtcHundredths(2027, 3, 27, 0, 0), 1);
  ASSERT_EQ(across.size(), 1u);
  EXPECT_EQ(StampOf(across[0].first).str(), "28-MAR-2027, 00:00:00.00");
  EXPECT_EQ(StampOf(across[0].last).str(), "28-MAR-2027, 09:59:59.99");
  EXPECT_EQ(across[0].last_utc - across[0].first_utc + 1, 9 * 360000);
}

TEST(LocalWindowsTest, AWindowInTheRepeatedHourHappensTwice) {
  FakeLocalZone zone = CentralEurope2027();
  const WaitPattern p = CompilePattern(R"(31-OCT-2027, 02:30:00)");
  const auto windows = NextLocalWindows(zone, p, UtcHundredths(2027, 10, 1, 0, 0), 5);
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(StampOf(windows[0].first).str(), "31-OCT-2027, 02:30:00.00");
  EXPECT_EQ(StampOf(windows[1].first).str(), "31-OCT-2027, 02:30:00.00");
  EXPECT_EQ(windows[0].first_utc, UtcHundredths(2027, 10, 31, 0, 30));
  EXPECT_EQ(windows[1].first_utc, UtcHundredths(2027, 10, 31, 1, 30));
  // From inside the first showing, only the second is left.
  const auto later = NextLocalWindows(zone, p, UtcHundredths(2027, 10, 31, 0, 31), 5);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].first_utc, UtcHundredths(2027, 10, 31, 1, 30));
}

TEST(LocalWindowsTest, InstantOfAWallClockMoment) {
  FakeLocalZone zone = CentralEurope2027();
  // Plain, repeated (its first showing), skipped (the end of the skip).
  EXPECT_EQ(InstantOfLocal(zone, {2027, 6, 1, 12, 0, 0, 0}), UtcHundredths(2027, 6, 1, 10, 0));
  EXPECT_EQ(InstantOfLocal(zone, {2027, 10, 31, 2, 30, 0, 0}), UtcHundredths(2027, 10, 31, 0, 30));
  EXPECT_EQ(InstantOfLocal(zone, {2027, 3, 28, 2, 30, 0, 0}), UtcHundredths(2027, 3, 28, 1, 0));
  EXPECT_EQ(StampOf(LocalMomentAt(zone, UtcHundredths(2027, 3, 28, 1, 0))).str(),
            "28-MAR-2027, 03:00:00.00");
}

TEST(LocalWindowsTest, AFarWindowCostsFewZoneLookups) {
  FakeLocalZone zone = CentralEurope2027();
  const WaitPattern p = CompilePattern(R"(29-FEB-2400, 12:00)");
  const auto windows = NextLocalWindows(zone, p, UtcHundredths(2027, 1, 1, 0, 0), 1);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(StampOf(windows[0].first).str(), "29-FEB-2400, 12:00:00.00");
  EXPECT_LT(zone.offset_reads, 500);
  const WaitPattern never = CompilePattern(R"(29-FEB-2100,)");
  EXPECT_TRUE(NextLocalWindows(zone, never, UtcHundredths(2027, 1, 1, 0, 0), 1).empty());
}

// Whatever the pattern, one search asks the zone a bounded number of times:
// a window open to the end of the calendar is not walked hour by hour, nor
// one that lasts a year, nor the search for one far off or for none.
TEST(LocalWindowsTest, EverySearchAsksTheZoneABoundedNumberOfTimes) {
  struct Case {
    const char* pattern;
    bool found;
    const char* first;
  };
  const Case cases[] = {
      {R"(??-???-????, ??:??:??.??)", true, "15-JUN-2027, 12:00:00.00"},  // every stamp
      {R"(??-???-2027, ??:??:??.??)", true, "15-JUN-2027, 12:00:00.00"},  // one year
      {R"(29-FEB-2400, 12:00)", true, "29-FEB-2400, 12:00:00.00"},        // a day in 400 years
      {R"(31-FEB-????,)", false, ""},                                     // never
  };
  // Far fewer than an hourly walk of the 400 days a window is followed for
  // would take (9,600), and than one to the end of the calendar (70 million).
  constexpr long kBound = 12000;
  for (const Case& c : cases) {
    for (FakeLocalZone zone : {FakeLocalZone(0), CentralEurope2027()}) {
      SCOPED_TRACE(std::string(c.pattern) + (zone.changes.empty() ? " in UTC" : " in CET"));
      const std::int64_t noon = UtcHundredths(2027, 6, 15, 12, 0);
      const std::int64_t from = noon - zone.OffsetAt(noon / 100) * 100;
      zone.offset_reads = 0;
      const auto windows = NextLocalWindows(zone, CompilePattern(c.pattern), from, 1);
      EXPECT_LE(zone.offset_reads, kBound);
      ASSERT_EQ(windows.size(), c.found ? 1u : 0u);
      if (c.found) {
        EXPECT_EQ(StampOf(windows[0].first).str(), c.first);
      }
    }
  }
}

// A window open to the end of the calendar still says so, found at once.
TEST(LocalWindowsTest, AWindowToTheEndOfTheCalendarReachesIt) {
  FakeLocalZone zone(0);
  const auto windows = NextLocalWindows(zone, CompilePattern(R"(??-???-????, ??:??)"),
                                        UtcHundredths(2027, 1, 5, 0, 0), 2);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_TRUE(windows[0].reaches_end);
  EXPECT_EQ(StampOf(windows[0].last).str(), "31-DEC-9999, 23:59:59.99");
}

}  // namespace
}  // namespace mavik
