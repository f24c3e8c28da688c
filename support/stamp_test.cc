#include "support/stamp.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_program.h"

namespace mavik {
namespace {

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
    TestProgram t;
    t.clock.Set(c.year, c.month, c.day, c.hour, c.minute, c.second, c.hundredths);
    ShortString stamp = NowStamp(t.program);
    EXPECT_EQ(stamp, c.stamp);
    EXPECT_EQ(stamp.size(), 24u);
  }
}

TEST(StampTest, EveryMonthIsItsUpperCaseAbbreviation) {
  const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  for (int m = 1; m <= 12; ++m) {
    TestProgram t;
    t.clock.Set(2027, m, 15, 1, 2, 3, 4);
    EXPECT_EQ(NowStamp(t.program), std::string("15-") + months[m - 1] + "-2027, 01:02:03.04");
  }
}

// Every day of a month: 1-9 lead with a space, 10-31 take both places.
TEST(StampTest, EveryDayOfTheMonth) {
  for (int day = 1; day <= 31; ++day) {
    TestProgram t;
    t.clock.Set(2027, 3, day, 9, 8, 7, 6);
    std::string day_field = (day < 10 ? " " : "") + std::to_string(day);
    EXPECT_EQ(NowStamp(t.program), day_field + "-MAR-2027, 09:08:07.06") << "day " << day;
  }
}

TEST(StampTest, ReadsDateTimeDateOnce) {
  TestProgram t;
  NowStamp(t.program);
  EXPECT_EQ(t.clock.date_reads, 2);
  EXPECT_EQ(t.clock.time_reads, 1);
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
    TestProgram t;
    t.clock.Set(2027, 1, 31, 23, 59, 59, 99);
    int reads = 0;
    t.clock.after_read = [&] {
      if (++reads == c.at) t.clock.AdvanceMs(10);
    };
    EXPECT_EQ(NowStamp(t.program), c.stamp) << "midnight after reading " << c.at;
    EXPECT_EQ(t.clock.date_reads, c.date_reads);
  }
}

// A clock that gives any date, including ones the platform never should.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(DateReading date) : date_(date) {}
  DateReading Date() override { return date_; }
  TimeReading Time() override { return TimeReading{1, 2, 3, 4}; }
  std::uint32_t RandomSeed() override { return 1; }

 private:
  DateReading date_;
};

// The fakes of t with clock in place of the fake clock.
Platform WithClock(TestProgram& t, Clock& clock) {
  Platform& p = t.platform;
  return Platform{clock,       p.program_path, p.environment, p.heap, p.read_files,
                  p.log_files, p.runner,       p.terminal,    p.end};
}

TEST(StampTest, MonthOutsideTheTableIsARangeError) {
  for (int month : {0, 13, -1}) {
    TestProgram t;
    FixedClock clock(DateReading{2027, month, 5, 2});
    Platform platform = WithClock(t, clock);
    Program program(platform);
    EXPECT_EQ(ExitCodeOf([&] { NowStamp(program); }), 201) << "month " << month;
    EXPECT_NE(t.terminal.report.find("Runtime error 201 at "), std::string::npos);
  }
}

TEST(StampTest, LongerYearWidensTheField) {
  TestProgram t;
  FixedClock clock(DateReading{12027, 3, 5, 2});
  Platform platform = WithClock(t, clock);
  Program program(platform);
  EXPECT_EQ(NowStamp(program), " 5-MAR-12027, 01:02:03.04");
}

}  // namespace
}  // namespace mavik
