// The Win32 local zone on the real system: its offset now against what
// GetLocalTime shows, its real time against GetSystemTime, the system's
// rules over a year, and daylight saving under rules given by hand.

#include "platform/local_zone_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <set>

#include "platform/civil_days.h"
#include "platform/services.h"

namespace mavik {
namespace {

std::int64_t SecondsOf(const SYSTEMTIME& t) {
  return DaysFromCivil(t.wYear, t.wMonth, t.wDay) * 86400 + (t.wHour * 60 + t.wMinute) * 60 +
         t.wSecond;
}

std::int64_t Utc(int y, int mo, int d, int h, int mi, int s) {
  return DaysFromCivil(y, mo, d) * 86400 + (h * 60 + mi) * 60 + s;
}

TEST(LocalZoneWin32Test, NowAndItsOffsetAgreeWithTheSystemClock) {
  std::unique_ptr<LocalZone> zone = MakeNativeLocalZone();
  // A second may turn between the readings; it cannot turn every time.
  bool agreed = false;
  for (int attempt = 0; attempt < 5 && !agreed; ++attempt) {
    SYSTEMTIME local, utc, local_after, utc_after;
    GetLocalTime(&local);
    GetSystemTime(&utc);
    const std::int64_t now = zone->NowHundredths() / 100;
    GetLocalTime(&local_after);
    GetSystemTime(&utc_after);
    if (SecondsOf(local) != SecondsOf(local_after) || SecondsOf(utc) != SecondsOf(utc_after)) {
      continue;
    }
    EXPECT_EQ(now, SecondsOf(utc));
    EXPECT_EQ(zone->OffsetAt(now), SecondsOf(local) - SecondsOf(utc));
    agreed = true;
  }
  EXPECT_TRUE(agreed) << "the clock turned a second between every pair of readings";
}

TEST(LocalZoneWin32Test, OffsetsOverTheYearFollowTheSystemsRules) {
  TIME_ZONE_INFORMATION info;
  ASSERT_NE(GetTimeZoneInformation(&info), TIME_ZONE_ID_INVALID);
  SYSTEMTIME today;
  GetSystemTime(&today);
  std::unique_ptr<LocalZone> zone = MakeNativeLocalZone();
  std::set<std::int64_t> offsets;
  for (int month = 1; month <= 12; ++month) {
    for (int day : {1, 15}) offsets.insert(zone->OffsetAt(Utc(today.wYear, month, day, 12, 0, 0)));
  }
  const std::int64_t standard = -(info.Bias + info.StandardBias) * 60;
  if (info.DaylightDate.wMonth == 0) {
    // A zone without daylight saving keeps one offset all year.
    EXPECT_EQ(offsets, (std::set<std::int64_t>{standard}));
  } else {
    const std::int64_t daylight = -(info.Bias + info.DaylightBias) * 60;
    EXPECT_EQ(offsets, (std::set<std::int64_t>{standard, daylight}));
  }
}

TEST(LocalZoneWin32Test, DaylightSavingUnderGivenRules) {
  // Central European time: one hour east, two from the last Sunday of March
  // at 02:00 local to the last Sunday of October at 03:00 local.
  TIME_ZONE_INFORMATION europe{};
  europe.Bias = -60;
  europe.StandardBias = 0;
  europe.DaylightBias = -60;
  europe.StandardDate.wMonth = 10;
  europe.StandardDate.wDayOfWeek = 0;
  europe.StandardDate.wDay = 5;  // the last one in the month
  europe.StandardDate.wHour = 3;
  europe.DaylightDate.wMonth = 3;
  europe.DaylightDate.wDayOfWeek = 0;
  europe.DaylightDate.wDay = 5;
  europe.DaylightDate.wHour = 2;
  std::unique_ptr<LocalZone> zone = MakeWin32LocalZoneWithRules(europe);
  struct Case {
    std::int64_t utc;
    std::int64_t offset;
  } const cases[] = {
      {Utc(2027, 1, 15, 12, 0, 0), 3600},   {Utc(2027, 3, 28, 0, 59, 59), 3600},
      {Utc(2027, 3, 28, 1, 0, 0), 7200},    {Utc(2027, 7, 15, 12, 0, 0), 7200},
      {Utc(2027, 10, 31, 0, 59, 59), 7200}, {Utc(2027, 10, 31, 1, 0, 0), 3600},
      {Utc(2028, 3, 26, 1, 0, 0), 7200},    {Utc(2028, 2, 29, 12, 0, 0), 3600},
  };
  for (const Case& c : cases) EXPECT_EQ(zone->OffsetAt(c.utc), c.offset) << c.utc;
}

}  // namespace
}  // namespace mavik
