#include "patterns/next_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patterns/civil_moment.h"
#include "patterns/wait_pattern.h"

namespace mavik {
namespace {

// Patterns holding "??-" are raw strings, so that no compiler warns of trigraphs.

CivilMoment At(const char* stamp) {
  std::optional<CivilMoment> m = ParseStamp(stamp);
  EXPECT_TRUE(m.has_value()) << stamp;
  return m.value_or(FirstMoment());
}

std::string Text(const CivilMoment& m) { return StampOf(m).str(); }

struct WindowCase {
  const char* pattern;
  const char* from;
  const char* first;  // nullptr: never
  const char* last;
  bool began_earlier;
  bool reaches_end;
};

TEST(NextWindowTest, TableOfPatterns) {
  const WindowCase cases[] = {
      // A pattern that ends with the seconds: the rest of the current second.
      {R"(??-???-????, ??:??:05)", " 5-JAN-2027, 03:04:05.06", " 5-JAN-2027, 03:04:05.06",
       " 5-JAN-2027, 03:04:05.99", true, false},
      {R"(?5-JAN-????, 12:00:00)", " 5-JAN-2027, 03:04:05.06", " 5-JAN-2027, 12:00:00.00",
       " 5-JAN-2027, 12:00:00.99", false, false},
      {R"(?5-JAN-????, 12:00:00)", " 5-JAN-2027, 12:00:01.00", "15-JAN-2027, 12:00:00.00",
       "15-JAN-2027, 12:00:00.99", false, false},
      // Ten seconds of each minute, begun before the start.
      {R"(??-???-????, ??:??:0?)", " 5-JAN-2027, 03:04:05.06", " 5-JAN-2027, 03:04:05.06",
       " 5-JAN-2027, 03:04:09.99", true, false},
      {R"(??-???-????, ??:??:?0.0?)", " 5-JAN-2027, 03:04:05.06", " 5-JAN-2027, 03:04:10.00",
       " 5-JAN-2027, 03:04:10.09", false, false},
      // A whole day, the next leap day, and the leap day of a century year.
      {R"(29-FEB-????,)", " 5-JAN-2027, 03:04:05.06", "29-FEB-2028, 00:00:00.00",
       "29-FEB-2028, 23:59:59.99", false, false},
      {R"(29-FEB-?1??,)", " 5-JAN-2027, 03:04:05.06", "29-FEB-2104, 00:00:00.00",
       "29-FEB-2104, 23:59:59.99", false, false},
      // The 31st and the 1st follow each other: one window over two days.
      {R"(?1-???-????,)", "30-JAN-2027, 00:00:00.00", "31-JAN-2027, 00:00:00.00",
       " 1-FEB-2027, 23:59:59.99", false, false},
      // A whole month, and a whole year far away.
      {R"(??-JAN-????,)", "31-DEC-2026, 23:59:59.99", " 1-JAN-2027, 00:00:00.00",
       "31-JAN-2027, 23:59:59.99", false, false},
      {R"(??-???-3000,)", " 5-JAN-2027, 03:04:05.06", " 1-JAN-3000, 00:00:00.00",
       "31-DEC-3000, 23:59:59.99", false, false},
      // The very last hundredth, and a pattern that always matches.
      {"31-DEC-9999, 23:59:59.99", " 5-JAN-2027, 03:04:05.06", "31-DEC-9999, 23:59:59.99",
       "31-DEC-9999, 23:59:59.99", false, true},
      {R"(??-???-????, ??:??:??.??)", " 5-JAN-2027, 03:04:05.06", " 5-JAN-2027, 03:04:05.06",
       "31-DEC-9999, 23:59:59.99", true, true},
      // Never: day 5 with a zero, no comma, a date that does not exist, a
      // past year, a century year's leap day, a letter where a digit goes.
      {"05-JAN-????, 12:00:00", " 5-JAN-2027, 03:04:05.06", nullptr, nullptr, false, false},
      {R"(??-???-???? 12:00:00)", " 5-JAN-2027, 03:04:05.06", nullptr, nullptr, false, false},
      {R"(31-APR-????,)", " 5-JAN-2027, 03:04:05.06", nullptr, nullptr, false, false},
      {R"(??-???-2026,)", " 5-JAN-2027, 03:04:05.06", nullptr, nullptr, false, false},
      {R"(29-FEB-2100,)", " 5-JAN-2027, 03:04:05.06", nullptr, nullptr, false, false},
      {R"(??-???-????, 1A)", " 5-JAN-2027, 03:04:05.06", nullptr, nullptr, false, false},
      {R"(??-???-????, 24)", " 5-JAN-2027, 03:04:05.06", nullptr, nullptr, false, false},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    const WaitPattern p = CompilePattern(c.pattern);
    const std::optional<MatchWindow> w = NextWindow(p, At(c.from));
    if (c.first == nullptr) {
      EXPECT_FALSE(w.has_value()) << Text(w->first);
      continue;
    }
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(Text(w->first), c.first);
    EXPECT_EQ(Text(w->last), c.last);
    EXPECT_EQ(w->began_earlier, c.began_earlier);
    EXPECT_EQ(w->reaches_end, c.reaches_end);
  }
}

TEST(NextWindowTest, WindowsFollowEachOtherWithoutGapsOrOverlaps) {
  // From the end of each window the next one starts after a miss.
  const WaitPattern p = CompilePattern(R"(?1-???-????, ?3:5)");
  CivilMoment from = At("28-FEB-2027, 00:00:00.00");
  std::vector<std::string> firsts;
  for (int i = 0; i < 5; ++i) {
    std::optional<MatchWindow> w = NextWindow(p, from);
    ASSERT_TRUE(w.has_value());
    firsts.push_back(Text(w->first) + " / " + Text(w->last));
    from = FromHundredths(ToHundredths(w->last) + 1);
    EXPECT_FALSE(MatchesAt(p, from));
  }
  EXPECT_EQ(firsts, (std::vector<std::string>{
                        " 1-MAR-2027, 03:50:00.00 /  1-MAR-2027, 03:59:59.99",
                        " 1-MAR-2027, 13:50:00.00 /  1-MAR-2027, 13:59:59.99",
                        " 1-MAR-2027, 23:50:00.00 /  1-MAR-2027, 23:59:59.99",
                        "11-MAR-2027, 03:50:00.00 / 11-MAR-2027, 03:59:59.99",
                        "11-MAR-2027, 13:50:00.00 / 11-MAR-2027, 13:59:59.99",
                    }));
}

// Every member of a fleet names a window by its first stamp, whatever pass
// of it its own clock fell in.
TEST(MatchStartTest, TableOfWindows) {
  const struct {
    const char* pattern;
    const char* at;
    const char* first;
    bool reaches_begin;
  } cases[] = {
      // One second a minute and once every ten seconds, late in the window.
      {R"(??-???-????, ??:??:05)", " 5-JAN-2027, 03:04:05.87", " 5-JAN-2027, 03:04:05.00", false},
      {R"(??-???-????, ??:??:?0)", " 5-JAN-2027, 03:04:10.99", " 5-JAN-2027, 03:04:10.00", false},
      // Ten seconds of each minute, and a minute fixed in every hour.
      {R"(??-???-????, ??:??:0?)", " 5-JAN-2027, 03:04:07.50", " 5-JAN-2027, 03:04:00.00", false},
      {R"(??-???-????, ??:30)", " 5-JAN-2027, 03:30:59.99", " 5-JAN-2027, 03:30:00.00", false},
      // The 31st runs on into the 1st: one window, named by its first day.
      {R"(?1-???-????,)", " 1-FEB-2027, 05:00:00.00", "31-JAN-2027, 00:00:00.00", false},
      // A whole month, and a window of one hundredth.
      {R"(??-JAN-????,)", "17-JAN-2027, 12:00:00.00", " 1-JAN-2027, 00:00:00.00", false},
      {R"(??-???-????, ?0:00:00.00)", " 1-JAN-2027, 00:00:00.00", " 1-JAN-2027, 00:00:00.00",
       false},
      // The first moment of all, and a pattern that always matches.
      {R"(??-???-????, ??:??:??.??)", " 5-JAN-2027, 03:04:05.06", " 1-JAN-   1, 00:00:00.00", true},
      {R"( 1-JAN-   1,)", " 1-JAN-   1, 10:00:00.00", " 1-JAN-   1, 00:00:00.00", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " at " + c.at);
    const WaitPattern p = CompilePattern(c.pattern);
    ASSERT_TRUE(MatchesAt(p, At(c.at)));
    bool reaches_begin = !c.reaches_begin;
    EXPECT_EQ(Text(MatchStart(p, At(c.at), &reaches_begin)), c.first);
    EXPECT_EQ(reaches_begin, c.reaches_begin);
  }
}

TEST(MatchStartTest, EveryHundredthOfAWindowNamesItsFirst) {
  const WaitPattern p = CompilePattern(R"(??-???-????, ??:?9:5)");
  const std::optional<MatchWindow> w = NextWindow(p, At("31-DEC-2026, 23:00:00.00"));
  ASSERT_TRUE(w.has_value());
  for (std::int64_t t = ToHundredths(w->first); t <= ToHundredths(w->last); t += 37) {
    ASSERT_EQ(MatchStart(p, FromHundredths(t)), w->first) << Text(FromHundredths(t));
  }
  EXPECT_EQ(MatchStart(p, w->last), w->first);
}

// A fleet names a window by its first stamp: the places the pattern gives,
// wildcards included, as the stamp shows them, the rest lowest.
TEST(WindowAtTest, TableOfWindows) {
  const struct {
    const char* pattern;
    const char* at;
    const char* first;  // nullptr: none
    const char* last;
  } cases[] = {
      // Once a second, late in the second; once every ten seconds.
      {R"(??-???-????, ??:??:??)", " 5-JAN-2027, 03:04:05.87", " 5-JAN-2027, 03:04:05.00",
       " 5-JAN-2027, 03:04:05.99"},
      {R"(??-???-????, ??:??:?0)", " 5-JAN-2027, 03:04:10.99", " 5-JAN-2027, 03:04:10.00",
       " 5-JAN-2027, 03:04:10.99"},
      // Ten seconds of each minute are ten windows of a second.
      {R"(??-???-????, ??:??:0?)", " 5-JAN-2027, 03:04:07.50", " 5-JAN-2027, 03:04:07.00",
       " 5-JAN-2027, 03:04:07.99"},
      // A minute, the tens of minutes, a day, a hundredth.
      {R"(??-???-????, ??:30)", " 5-JAN-2027, 03:30:59.99", " 5-JAN-2027, 03:30:00.00",
       " 5-JAN-2027, 03:30:59.99"},
      {R"(??-???-????, 03:1)", " 5-JAN-2027, 03:17:42.00", " 5-JAN-2027, 03:10:00.00",
       " 5-JAN-2027, 03:19:59.99"},
      {R"(?1-???-????,)", " 1-FEB-2027, 05:00:00.00", " 1-FEB-2027, 00:00:00.00",
       " 1-FEB-2027, 23:59:59.99"},
      {R"(??-???-????, ??:??:??.??)", "31-DEC-2026, 23:59:59.99", "31-DEC-2026, 23:59:59.99",
       "31-DEC-2026, 23:59:59.99"},
      // Past its 24 places a pattern gives nothing more.
      {R"(??-???-????, ??:??:??.??xyz)", " 5-JAN-2027, 03:04:05.06", " 5-JAN-2027, 03:04:05.06",
       " 5-JAN-2027, 03:04:05.06"},
      // Only a stamp that matches lies in a window.
      {R"(??-???-????, ??:??:01)", " 5-JAN-2027, 03:04:05.06", nullptr, nullptr},
      {R"(??-???-????, ??:??:??)", "not a stamp at all......", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " at " + c.at);
    const std::optional<MatchWindow> w = WindowAt(ShortString(c.pattern), ShortString(c.at));
    if (c.first == nullptr) {
      EXPECT_FALSE(w.has_value());
      continue;
    }
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(Text(w->first), c.first);
    EXPECT_EQ(Text(w->last), c.last);
  }
}

TEST(NextWindowTest, StartsOutsideTheCalendar) {
  const WaitPattern any = CompilePattern(R"(??-???-????,)");
  CivilMoment before{0, 12, 31, 23, 0, 0, 0};
  ASSERT_TRUE(NextMatchStart(any, before).has_value());
  EXPECT_EQ(*NextMatchStart(any, before), FirstMoment());
  CivilMoment after{10000, 1, 1, 0, 0, 0, 0};
  EXPECT_FALSE(NextMatchStart(any, after).has_value());
  // Years before 1000 have blanks in front, as the stamp writes them.
  EXPECT_EQ(Text(FirstMoment()), " 1-JAN-   1, 00:00:00.00");
  const WaitPattern year_999 = CompilePattern(R"(??-???- 999,)");
  ASSERT_TRUE(NextMatchStart(year_999, FirstMoment()).has_value());
  EXPECT_EQ(Text(*NextMatchStart(year_999, FirstMoment())), " 1-JAN- 999, 00:00:00.00");
}

TEST(CivilMomentTest, ParseStampReadsWhatStampOfWrites) {
  EXPECT_EQ(Text(At(" 5-JAN-2027, 03:04:05.06")), " 5-JAN-2027, 03:04:05.06");
  EXPECT_EQ(Text(At("5-jan-2027, 03:04")), " 5-JAN-2027, 03:04:00.00");
  EXPECT_EQ(Text(At("29-FEB-2028, 23:59:59")), "29-FEB-2028, 23:59:59.00");
  for (const char* bad :
       {"", "29-FEB-2027, 00:00", "5-JAX-2027, 03:04", "5-JAN-2027 03:04", "5-JAN-2027, 24:00",
        "5-JAN-2027, 03:04:05.", "5-JAN-2027, 3:04", "5-JAN-2027, 03:04 x"}) {
    EXPECT_FALSE(ParseStamp(bad).has_value()) << bad;
  }
}

TEST(CivilMomentTest, HundredthsCountAndBack) {
  const CivilMoment moments[] = {FirstMoment(), LastMoment(), At("29-FEB-2028, 23:59:59.99"),
                                 At("31-DEC-1969, 23:59:59.99"), At(" 1-JAN-1970, 00:00:00.00")};
  for (const CivilMoment& m : moments) EXPECT_EQ(FromHundredths(ToHundredths(m)), m) << Text(m);
  EXPECT_EQ(ToHundredths(At(" 1-JAN-1970, 00:00:00.00")), 0);
  EXPECT_EQ(Text(FromHundredths(ToHundredths(At("28-FEB-2028, 23:59:59.99")) + 1)),
            "29-FEB-2028, 00:00:00.00");
}

}  // namespace
}  // namespace mavik

namespace mavik {
namespace {

// The stepping search for a field's next value gives what trying every
// value in turn gives, for every field and generated position patterns.
TEST(NextFieldValueTest, AgreesWithTryingEveryValue) {
  struct Field {
    StampField field;
    int first;
    int width;
    int lowest;
    int highest;
  } const fields[] = {
      {StampField::kHundredths, 22, 2, 0, 99}, {StampField::kSecond, 19, 2, 0, 59},
      {StampField::kMinute, 16, 2, 0, 59},     {StampField::kHour, 13, 2, 0, 23},
      {StampField::kDay, 0, 2, 1, 31},         {StampField::kMonth, 3, 3, 1, 12},
      {StampField::kYear, 7, 4, 1, kLastYear},
  };
  const std::string chars = "0123456789? ";
  unsigned seed = 1;
  const auto next_random = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  for (int round = 0; round < 3000; ++round) {
    const Field& f = fields[next_random() % 7];
    WaitPattern p;
    for (int i = 0; i < f.width; ++i) {
      const char c = f.field == StampField::kMonth ? "JFMASONDUACE?"[next_random() % 13]
                                                   : chars[next_random() % chars.size()];
      if (c == '?') continue;
      p.chars[f.first + i] = c;
      p.mask |= 1u << (f.first + i);
    }
    const int from = f.lowest + static_cast<int>(next_random() % (f.highest - f.lowest + 1));
    int expected = from;
    while (expected <= f.highest && !FieldAllows(p, f.field, expected)) ++expected;
    ASSERT_EQ(NextFieldValue(p, f.field, from, f.highest), expected)
        << static_cast<int>(f.field) << " from " << from << " mask " << p.mask;
  }
}

}  // namespace
}  // namespace mavik
