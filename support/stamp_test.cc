#include "support/stamp.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock_fake.h"

namespace mavik {
namespace {

// The stamp as ReadStamp gives it; "(no stamp)" when it refuses the clock.
std::string Stamp(Clock& clock) {
  ShortString stamp("(no stamp)");
  ReadStamp(clock, stamp);
  return stamp.str();
}

TEST(StampTest, Layout) {
  struct Case {
    int year, month, day, hour, minute, second, hundredths;
    const char* stamp;
  } cases[] = {
      {2027, 1, 5, 3, 4, 5, 6, " 5-JAN-2027, 03:04:05.06"},
      {2027, 2, 1, 23, 59, 59, 99, " 1-FEB-2027, 23:59:59.99"},
      {2027, 1, 9, 12, 0, 0, 0, " 9-JAN-2027, 12:00:00.00"},
      {2027, 12, 10, 0, 0, 0, 0, "10-DEC-2027, 00:00:00.00"},
      {2028, 2, 29, 7, 8, 9, 10, "29-FEB-2028, 07:08:09.10"},
      {1999, 8, 31, 10, 30, 45, 50, "31-AUG-1999, 10:30:45.50"},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    clock.Set(c.year, c.month, c.day, c.hour, c.minute, c.second, c.hundredths);
    ShortString stamp;
    EXPECT_TRUE(ReadStamp(clock, stamp));
    EXPECT_EQ(stamp, c.stamp);
    EXPECT_EQ(stamp.size(), 24u);
  }
}

TEST(StampTest, EveryMonthIsItsUpperCaseAbbreviation) {
  const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  for (int m = 1; m <= 12; ++m) {
    FakeClock clock;
    clock.Set(2027, m, 15, 1, 2, 3, 4);
    EXPECT_EQ(Stamp(clock), std::string("15-") + months[m - 1] + "-2027, 01:02:03.04");
  }
}

// The tables the pattern match and the search read must say where the
// written stamp has its fields and its separators, and its month names.
TEST(StampTest, TheLayoutTablesDescribeTheWrittenStamp) {
  const std::string stamp = FormatStamp(2027, 1, 5, 3, 4, 5, 6).str();
  ASSERT_EQ(stamp, " 5-JAN-2027, 03:04:05.06");
  ASSERT_EQ(stamp.size(), static_cast<std::size_t>(kStampLength));
  const char* fields[kFieldCount] = {"06", "05", "04", "03", " 5", "JAN", "2027"};
  for (int f = 0; f < kFieldCount; ++f) {
    const StampPlace place = StampPlaceOf(static_cast<StampField>(f));
    EXPECT_EQ(stamp.substr(place.first, place.width), fields[f]) << "field " << f;
  }
  std::string separators;
  for (const StampSeparator& s : kStampSeparators) separators += stamp[s.position];
  EXPECT_EQ(separators, "--, ::.");

  const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(MonthName(m), months[m - 1]);
    EXPECT_EQ(MonthNumber(months[m - 1]), m);
  }
  for (const char* none : {"", "jan", "ANF", "JA", "JANF", "XYZ"}) {
    EXPECT_EQ(MonthNumber(none), 0) << none;
  }
  EXPECT_EQ(MonthName(0), "");
  EXPECT_EQ(MonthName(13), "");
  // Wider than its places: the stamp widens; no month letters outside 1-12.
  EXPECT_EQ(FormatStamp(12345, 1, 5, 3, 4, 5, 6), " 5-JAN-12345, 03:04:05.06");
  EXPECT_EQ(FormatStamp(2027, 13, 5, 3, 4, 5, 6), " 5--2027, 03:04:05.06");
}

// Every day of a month: 1-9 lead with a space, 10-31 take both places.
TEST(StampTest, EveryDayOfTheMonth) {
  for (int day = 1; day <= 31; ++day) {
    FakeClock clock;
    clock.Set(2027, 3, day, 9, 8, 7, 6);
    std::string day_field = (day < 10 ? " " : "") + std::to_string(day);
    EXPECT_EQ(Stamp(clock), day_field + "-MAR-2027, 09:08:07.06") << "day " << day;
  }
}

TEST(StampTest, ReadsDateTimeDateOnce) {
  FakeClock clock;
  Stamp(clock);
  EXPECT_EQ(clock.date_reads, 2);
  EXPECT_EQ(clock.time_reads, 1);
}

// The clock is at 23:59:59.99 and moves 10 ms on after the reading number
// `at`: midnight passes there, and the stamp must not pair the old date with
// the new day's time.
TEST(StampTest, MidnightBetweenReadingsIsReadAgain) {
  struct Case {
    int at;  // 1: after the first date, 2: after the time, 3: after the second date
    const char* stamp;
    int date_reads;
  } cases[] = {
      {1, " 1-FEB-2027, 00:00:00.00", 4},
      {2, " 1-FEB-2027, 00:00:00.00", 4},
      {3, "31-JAN-2027, 23:59:59.99", 2},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    clock.Set(2027, 1, 31, 23, 59, 59, 99);
    int reads = 0;
    clock.after_read = [&] {
      if (++reads == c.at) clock.AdvanceMs(10);
    };
    EXPECT_EQ(Stamp(clock), c.stamp) << "midnight after reading " << c.at;
    EXPECT_EQ(clock.date_reads, c.date_reads);
  }
}

// The platform never gives such a month; the stamp refuses it rather than
// read beyond its month table.
TEST(StampTest, MonthOutsideTheTableGivesNoStamp) {
  for (int month : {0, 13, -1}) {
    FixedDateClock clock(DateReading{2027, month, 5, 2});
    ShortString stamp("untouched");
    EXPECT_FALSE(ReadStamp(clock, stamp)) << "month " << month;
    EXPECT_EQ(stamp, "untouched");
  }
}

TEST(StampTest, LongerYearWidensTheField) {
  FixedDateClock clock(DateReading{12027, 3, 5, 2});
  EXPECT_EQ(Stamp(clock), " 5-MAR-12027, 01:02:03.04");
}

}  // namespace
}  // namespace mavik
