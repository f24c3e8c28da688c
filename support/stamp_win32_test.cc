// The stamp as the real Win32 clock gives it, against GetLocalTime.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/services.h"
#include "support/stamp.h"

namespace mavik {
namespace {

// The stamp's first 21 characters (all but the hundredths) as GetLocalTime gives them now.
std::string LocalTimeStamp() {
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  SYSTEMTIME now;
  GetLocalTime(&now);
  char text[40];
  std::snprintf(text, sizeof text, "%2d-%s-%04d, %02d:%02d:%02d", now.wDay, kMonths[now.wMonth - 1],
                now.wYear, now.wHour, now.wMinute, now.wSecond);
  return text;
}

TEST(ClockWin32Test, StampAgreesWithGetLocalTime) {
  std::unique_ptr<Clock> clock = MakeNativeClock();
  // A second may turn between the two readings; it cannot turn every time.
  bool agreed = false;
  std::string before, stamp;
  for (int attempt = 0; attempt < 5 && !agreed; ++attempt) {
    before = LocalTimeStamp();
    ShortString read;
    ASSERT_TRUE(ReadStamp(*clock, read));
    stamp = read.str();
    agreed = stamp.substr(0, 21) == before && LocalTimeStamp() == before;
  }
  EXPECT_TRUE(agreed) << before << " / " << stamp;
  ASSERT_EQ(stamp.size(), 24u);
  SYSTEMTIME now;
  GetLocalTime(&now);
  DateReading date = clock->Date();
  EXPECT_EQ(date.day_of_week, now.wDayOfWeek);
}

}  // namespace
}  // namespace mavik
