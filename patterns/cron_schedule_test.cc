/*
 * Checks the reading of crontab records and the search for their next runs. Two helpers list runs
 * as text: NextRuns jumps with NextCronMinute, and PlainRuns tries each minute with
 * CronMatchesMinute. The tests hold both against written dates and then against each other from
 * moments near calendar edges. The rest pin the end of the calendar, the exact wording of each
 * problem, and where the command begins.
 */
#include "patterns/cron_schedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "patterns/civil_moment.h"
#include "platform/civil_days.h"

namespace mavik {
namespace {

// A minute is 6000 hundredths of a second. The first 18 characters end after the minutes, and a
// day below 10 is padded with a blank, hence the leading blank in " 5-JAN-2027, 03:15".
std::string MinuteText(std::int64_t wall_minute) {
  const CivilMoment m = FromHundredths(wall_minute * 6000);
  return StampOf(m).str().substr(0, 18);
}

// The next runs by the field-by-field search.
std::vector<std::string> NextRuns(const CronSchedule& s, std::int64_t from, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    const std::optional<std::int64_t> next = NextCronMinute(s, from);
    // Running out of calendar gives a shorter list, not a failure; the test of year 9999 depends
    // on that.
    if (!next) break;
    out.push_back(MinuteText(*next));
    // The search includes its starting minute, so without the + 1 it would find the same run
    // again.
    from = *next + 1;
  }
  return out;
}

// The same, one minute after another, up to a limit.
std::vector<std::string> PlainRuns(const CronSchedule& s, std::int64_t from, int count,
                                   std::int64_t limit) {
  std::vector<std::string> out;
  // limit is a number of minutes after from. It bounds the walk when a schedule has fewer than
  // count runs in reach, in which case the list comes out short.
  for (std::int64_t m = from; m < from + limit && static_cast<int>(out.size()) < count; ++m) {
    if (CronMatchesMinute(s, m)) out.push_back(MinuteText(m));
  }
  return out;
}

CronSchedule Schedule(const std::string& line) {
  const CronRecord record = ParseCronRecord(ShortString(line));
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
  // returns void. After a failure the test goes on with whatever schedule the record holds.
  EXPECT_TRUE(record.ok) << line << ": " << record.problem;
  return record.schedule;
}

// 5-JAN-2027 was a Tuesday.
const std::int64_t kFrom = WallMinuteOf(2027, 1, 5, 3, 4);

// runs holds the first five runs from kFrom on, written exactly as MinuteText gives them.
struct NextCase {
  const char* line;
  std::vector<std::string> runs;
};

// To work out a case by hand, start at 03:04 on Tuesday 5 January. "5-20/5 10-12" allows minutes
// 5, 10, 15 and 20, so hour 10 gives four runs and the fifth is 11:05. "0 0 31 4,6,9,11,12" is
// accepted although only December has a 31st, since one fitting month is enough.
TEST(CronScheduleTest, NextFiveRunsFollowTheCrontabRules) {
  const NextCase cases[] = {
      {"*/15 * * * * cmd",
       {" 5-JAN-2027, 03:15", " 5-JAN-2027, 03:30", " 5-JAN-2027, 03:45", " 5-JAN-2027, 04:00",
        " 5-JAN-2027, 04:15"}},
      {"5-20/5 10-12 * * * cmd",
       {" 5-JAN-2027, 10:05", " 5-JAN-2027, 10:10", " 5-JAN-2027, 10:15", " 5-JAN-2027, 10:20",
        " 5-JAN-2027, 11:05"}},
      {"0 9 * * MON-FRI cmd",
       {" 5-JAN-2027, 09:00", " 6-JAN-2027, 09:00", " 7-JAN-2027, 09:00", " 8-JAN-2027, 09:00",
        "11-JAN-2027, 09:00"}},
      {"0 8-9,17 * * sat,Sun cmd",
       {" 9-JAN-2027, 08:00", " 9-JAN-2027, 09:00", " 9-JAN-2027, 17:00", "10-JAN-2027, 08:00",
        "10-JAN-2027, 09:00"}},
      // 7 is Sunday too, and a range of names may end with it.
      {"0 0 * * FRI-SUN cmd",
       {" 8-JAN-2027, 00:00", " 9-JAN-2027, 00:00", "10-JAN-2027, 00:00", "15-JAN-2027, 00:00",
        "16-JAN-2027, 00:00"}},
      {"0 0 * * 1-7/2 cmd",
       {" 6-JAN-2027, 00:00", " 8-JAN-2027, 00:00", "10-JAN-2027, 00:00", "11-JAN-2027, 00:00",
        "13-JAN-2027, 00:00"}},
      {"0 4 1 * * cmd",
       {" 1-FEB-2027, 04:00", " 1-MAR-2027, 04:00", " 1-APR-2027, 04:00", " 1-MAY-2027, 04:00",
        " 1-JUN-2027, 04:00"}},
      {"30 2 1 JAN,JUL * cmd",
       {" 1-JUL-2027, 02:30", " 1-JAN-2028, 02:30", " 1-JUL-2028, 02:30", " 1-JAN-2029, 02:30",
        " 1-JUL-2029, 02:30"}},
      // Both days restricted: either will do.
      {"0 0 13 * FRI cmd",
       {" 8-JAN-2027, 00:00", "13-JAN-2027, 00:00", "15-JAN-2027, 00:00", "22-JAN-2027, 00:00",
        "29-JAN-2027, 00:00"}},
      // A day field that begins with '*' restricts nothing: both must match.
      {"0 0 */10 * MON cmd",
       {"11-JAN-2027, 00:00", " 1-FEB-2027, 00:00", " 1-MAR-2027, 00:00", "31-MAY-2027, 00:00",
        "21-JUN-2027, 00:00"}},
      {"0 0 29 2 * cmd",
       {"29-FEB-2028, 00:00", "29-FEB-2032, 00:00", "29-FEB-2036, 00:00", "29-FEB-2040, 00:00",
        "29-FEB-2044, 00:00"}},
      {"59 23 28-31 2 * cmd",
       {"28-FEB-2027, 23:59", "28-FEB-2028, 23:59", "29-FEB-2028, 23:59", "28-FEB-2029, 23:59",
        "28-FEB-2030, 23:59"}},
      {"0 12 31 * * cmd",
       {"31-JAN-2027, 12:00", "31-MAR-2027, 12:00", "31-MAY-2027, 12:00", "31-JUL-2027, 12:00",
        "31-AUG-2027, 12:00"}},
      {"0 0 31 4,6,9,11,12 * cmd",
       {"31-DEC-2027, 00:00", "31-DEC-2028, 00:00", "31-DEC-2029, 00:00", "31-DEC-2030, 00:00",
        "31-DEC-2031, 00:00"}},
      {"@hourly cmd",
       {" 5-JAN-2027, 04:00", " 5-JAN-2027, 05:00", " 5-JAN-2027, 06:00", " 5-JAN-2027, 07:00",
        " 5-JAN-2027, 08:00"}},
      {"@daily cmd",
       {" 6-JAN-2027, 00:00", " 7-JAN-2027, 00:00", " 8-JAN-2027, 00:00", " 9-JAN-2027, 00:00",
        "10-JAN-2027, 00:00"}},
      {"@weekly cmd",
       {"10-JAN-2027, 00:00", "17-JAN-2027, 00:00", "24-JAN-2027, 00:00", "31-JAN-2027, 00:00",
        " 7-FEB-2027, 00:00"}},
      {"@MONTHLY cmd",
       {" 1-FEB-2027, 00:00", " 1-MAR-2027, 00:00", " 1-APR-2027, 00:00", " 1-MAY-2027, 00:00",
        " 1-JUN-2027, 00:00"}},
      {"@annually cmd",
       {" 1-JAN-2028, 00:00", " 1-JAN-2029, 00:00", " 1-JAN-2030, 00:00", " 1-JAN-2031, 00:00",
        " 1-JAN-2032, 00:00"}},
  };
  for (const NextCase& c : cases) {
    const CronSchedule s = Schedule(c.line);
    // Both searches share the day rule in Allows, so a mistake there would make them agree on
    // wrong dates. The written list catches that; a faulty jump shows up in this first check
    // alone.
    EXPECT_EQ(NextRuns(s, kFrom, 5), c.runs) << c.line;
    // Twenty years of minutes reach every case's fifth run.
    EXPECT_EQ(PlainRuns(s, kFrom, 5, 20LL * 366 * 1440), c.runs) << c.line;
  }
}

// There are no written dates here: the minute-by-minute walk is the reference, so this test covers
// the jumps and carries of the search, not the day rule that both share.
TEST(CronScheduleTest, SearchAgreesWithAPlainSearchFromAwkwardMoments) {
  const char* lines[] = {"*/7 */5 * * * c",           "0 0 29-31 * * c",   "15 6 1,15 * 1 c",
                         "0 23 28-31 2,3 * c",        "59 23 31 12 * c",   "0 0 * * 0 c",
                         "0,30 9-17 1-7 * MON-FRI c", "1 1 */2 */3 */3 c", "0 12 29 FEB SUN c"};
  // The last minute of a year, the minute before a leap day and its start, a February without a
  // 29th (2100 is not a leap year), and the last half hour of a 30-day month. The first is itself
  // a run of "59 23 31 12 *", which checks that the start is included.
  const std::int64_t froms[] = {WallMinuteOf(2027, 12, 31, 23, 59),
                                WallMinuteOf(2028, 2, 28, 23, 59), WallMinuteOf(2028, 2, 29, 0, 0),
                                WallMinuteOf(2100, 2, 27, 12, 0),
                                WallMinuteOf(2027, 4, 30, 23, 30)};
  for (const char* line : lines) {
    const CronSchedule s = Schedule(line);
    for (std::int64_t from : froms) {
      // The walk stops after about three years while NextRuns has no such limit, so each line
      // needs three runs within that time. "0 0 29 2 *" would not fit: its third run can be eight
      // years off.
      EXPECT_EQ(NextRuns(s, from, 3), PlainRuns(s, from, 3, 3LL * 366 * 1440))
          << line << " from " << MinuteText(from);
    }
  }
}

// Three runs are asked for and one comes back, because the next 1 January would fall in year
// 10000.
TEST(CronScheduleTest, TheCalendarEndsWith9999) {
  const CronSchedule s = Schedule("0 0 1 1 * c");
  EXPECT_EQ(NextRuns(s, WallMinuteOf(9998, 6, 1, 0, 0), 3),
            (std::vector<std::string>{" 1-JAN-9999, 00:00"}));
}

struct ProblemCase {
  const char* line;
  const char* problem;
};

TEST(CronScheduleTest, EveryMistakeIsNamed) {
  const ProblemCase cases[] = {
      {"60 * * * * c", "minute: \"60\" is out of range 0-59"},
      {"* 24 * * * c", "hour: \"24\" is out of range 0-23"},
      {"* * 0 * * c", "day of month: \"0\" is out of range 1-31"},
      {"* * * 13 * c", "month: \"13\" is out of range 1-12"},
      {"* * * * 8 c", "day of week: \"8\" is out of range 0-7"},
      {"*/0 * * * * c", "minute: step \"0\" is not from 1 to 59"},
      {"* */x * * * c", "hour: step \"x\" is not from 1 to 23"},
      {"* * * * */ c", "day of week: step \"\" is not from 1 to 7"},
      {"5/10 * * * * c", "minute: step \"5/10\" needs a range or *"},
      {"30-10 * * * * c", "minute: range \"30-10\" runs backwards"},
      {"* * * * SAT-MON c", "day of week: range \"SAT-MON\" runs backwards"},
      {"1,,2 * * * * c", "minute: a number is missing"},
      {"x * * * * c", "minute: \"x\" is not a number"},
      {"1x * * * * c", "minute: \"1x\" is not a number"},
      {"* * * FOO * c", "month: \"FOO\" is an unknown name"},
      {"* * * * MONDAY c", "day of week: \"MONDAY\" is an unknown name"},
      {"* * * * MON-FOO c", "day of week: \"FOO\" is an unknown name"},
      {"* * MON * * c", "day of month: \"MON\" is not a number"},
      {"0 0 30 FEB * c", "day of month \"30\" never comes in month \"FEB\""},
      {"0 0 31 4,6,9,11 * c", "day of month \"31\" never comes in month \"4,6,9,11\""},
      {"0 9 * * echo",
       "too few fields: five time fields (or a @macro) and a command are needed, "
       "5 words given"},
      {"",
       "too few fields: five time fields (or a @macro) and a command are needed, 0 words "
       "given"},
      {"@daily", "no command after @daily"},
      {"@often c", "\"@often\" is not a crontab macro"},
      {"@reboot c", "@reboot has no time to wait for: use a command= entry"},
  };
  for (const ProblemCase& c : cases) {
    const CronRecord record = ParseCronRecord(ShortString(c.line));
    EXPECT_FALSE(record.ok) << c.line;
    EXPECT_EQ(record.problem, c.problem) << c.line;
  }
}

TEST(CronScheduleTest, TheCommandFollowsTheSchedule) {
  // The tab and the double blanks are deliberate input: they must neither shift the word count nor
  // appear in fields, which has single blanks.
  const CronRecord five = ParseCronRecord("*/5\t9-17  * * mon-fri  backup.bat  /q");
  ASSERT_TRUE(five.ok);
  EXPECT_EQ(five.command_word, 6);
  EXPECT_EQ(five.fields.str(), "*/5 9-17 * * mon-fri");
  // The star belongs to the command word and must not be read as a time field. The macro matches
  // in any case, yet fields keeps it as written.
  const CronRecord macro = ParseCronRecord("@Daily *shutdown");
  ASSERT_TRUE(macro.ok);
  EXPECT_EQ(macro.command_word, 2);
  EXPECT_EQ(macro.fields.str(), "@Daily");
  // The comparison covers the star flags as well as the bits, so a macro must behave like its
  // written form in the day rule too.
  EXPECT_EQ(macro.schedule, ParseCronRecord("0 0 * * * x").schedule);
  // 30 FEB is no day, but with a day of the week beside it the week decides.
  EXPECT_TRUE(ParseCronRecord("0 0 30 FEB MON c").ok);
  // Accepted although most years lack the day: one year that has it is enough.
  EXPECT_TRUE(ParseCronRecord("0 0 29 FEB * c").ok);
}

}  // namespace
}  // namespace mavik
