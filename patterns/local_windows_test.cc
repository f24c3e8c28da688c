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

}  // namespace
}  // namespace mavik
