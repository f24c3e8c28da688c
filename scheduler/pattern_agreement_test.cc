// The compiled patterns and their next-window search against the scan's own
// MatchStamp, on generated patterns and stamps.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "patterns/civil_moment.h"
#include "patterns/next_window.h"
#include "patterns/wait_pattern.h"
#include "scheduler/wait_records.h"

namespace mavik {
namespace {

CivilMoment RandomMoment(std::mt19937& rng) {
  std::uniform_int_distribution<int> pick(0, 9);
  CivilMoment m;
  m.year = pick(rng) == 0 ? std::uniform_int_distribution<int>(1, 9999)(rng)
                          : std::uniform_int_distribution<int>(2020, 2110)(rng);
  m.month = std::uniform_int_distribution<int>(1, 12)(rng);
  m.day = std::uniform_int_distribution<int>(1, DaysInMonth(m.year, m.month))(rng);
  m.hour = std::uniform_int_distribution<int>(0, 23)(rng);
  m.minute = std::uniform_int_distribution<int>(0, 59)(rng);
  m.second = std::uniform_int_distribution<int>(0, 59)(rng);
  m.hundredths = std::uniform_int_distribution<int>(0, 99)(rng);
  return m;
}

// Mostly wildcards and characters of a real stamp, some strays, any length
// up to past the stamp's end.
ShortString RandomPattern(std::mt19937& rng, const ShortString& stamp, int wildcard_percent) {
  static const std::string kStrays = "0123456789 -,:.?ABCDEFJMNOSUVYx";
  std::uniform_int_distribution<int> percent(0, 99);
  const int length = std::uniform_int_distribution<int>(0, 30)(rng);
  ShortString pattern;
  for (int i = 0; i < length; ++i) {
    const int roll = percent(rng);
    if (roll < wildcard_percent) {
      pattern += '?';
    } else if (roll < 97 && i < static_cast<int>(stamp.size())) {
      pattern += stamp[static_cast<std::size_t>(i)];
    } else {
      pattern += kStrays[std::uniform_int_distribution<std::size_t>(0, kStrays.size() - 1)(rng)];
    }
  }
  return pattern;
}

TEST(PatternAgreementTest, CompiledMatchGivesWhatMatchStampGives) {
  std::mt19937 rng(20270105);
  int matches = 0;
  for (int i = 0; i < 20000; ++i) {
    const CivilMoment moment = RandomMoment(rng);
    ShortString stamp = StampOf(moment);
    const ShortString pattern = RandomPattern(rng, StampOf(RandomMoment(rng)), 60);
    const ShortString own_pattern = RandomPattern(rng, stamp, 40);
    for (const ShortString& p : {pattern, own_pattern}) {
      const WaitPattern compiled = CompilePattern(p);
      const bool expected = MatchStamp(p, stamp);
      matches += expected;
      ASSERT_EQ(MatchCompiled(compiled, stamp), expected) << p.str() << " | " << stamp.str();
      ASSERT_EQ(MatchesAt(compiled, moment), expected) << p.str() << " | " << stamp.str();
      // Shorter stamps: positions beyond them are not compared.
      ShortString cut = stamp;
      cut.Truncate(static_cast<std::size_t>(i % 25));
      ASSERT_EQ(MatchCompiled(compiled, cut), MatchStamp(p, cut)) << p.str() << " | " << cut.str();
    }
  }
  // The generator must give both answers often, or the test shows nothing.
  EXPECT_GT(matches, 2000);
  EXPECT_LT(matches, 38000);
}

TEST(PatternAgreementTest, TableOfMatches) {
  struct Case {
    const char* pattern;
    const char* stamp;
  } const cases[] = {
      {R"(??-???-????, ??:??:??)", " 5-JAN-2027, 03:04:05.06"},
      {R"(?5-JAN-????, 03:04:05)", " 5-JAN-2027, 03:04:05.06"},
      {R"(05-JAN-????, 03:04:05)", " 5-JAN-2027, 03:04:05.06"},
      {R"(??-???-???? 03:04:05)", " 5-JAN-2027, 03:04:05.06"},
      {R"(?5-jan-????, 03:04:05)", " 5-JAN-2027, 03:04:05.06"},
      {R"(?5-JAN-2027, 03:04:05.06XYZ)", " 5-JAN-2027, 03:04:05.06"},
      {R"(?5-JAN-2027, 03:04:05.07)", " 5-JAN-2027, 03:04:05.06"},
      {"", " 5-JAN-2027, 03:04:05.06"},
      {" ", " 5-JAN-2027, 03:04:05.06"},
  };
  for (const Case& c : cases) {
    const ShortString pattern = ShortString(c.pattern);
    EXPECT_EQ(MatchCompiled(CompilePattern(pattern), c.stamp), MatchStamp(pattern, c.stamp))
        << c.pattern;
  }
  // The month in lower case only matches once the record's words are upper-cased.
  EXPECT_TRUE(MatchCompiled(CompilePattern(PatternText(R"(?5-jan-????,)", "03:04:05")),
                            " 5-JAN-2027, 03:04:05.06"));
}

// The hundredths in one unit of the lowest field the pattern fixes: every
// moment inside one such unit matches alike, so a walk by units is a walk by
// hundredths.
std::int64_t UnitOf(const WaitPattern& p) {
  static constexpr std::int64_t kUnits[] = {1, 100, 6000, 360000, kHundredthsPerDay};
  for (int f = 0; f < 4; ++f) {
    if (!FieldIsFree(p, static_cast<StampField>(f))) return kUnits[f];
  }
  return kHundredthsPerDay;
}

// The start of the unit after the one that holds t (t may be negative).
std::int64_t NextUnit(std::int64_t t, std::int64_t unit) {
  std::int64_t q = t / unit;
  if (t % unit != 0 && t < 0) --q;
  return (q + 1) * unit;
}

bool Matches(const ShortString& pattern, std::int64_t hundredths) {
  return MatchStamp(pattern, StampOf(FromHundredths(hundredths)));
}

TEST(PatternAgreementTest, NextWindowAgreesWithMatchStamp) {
  std::mt19937 rng(424242);
  constexpr int kWalk = 1500;
  int found_in_walk = 0;
  int never = 0;
  for (int i = 0; i < 3000; ++i) {
    const CivilMoment from = RandomMoment(rng);
    // Patterns taken from a stamp close to the start, so that most of them
    // match within the walk.
    CivilMoment near =
        FromHundredths(ToHundredths(from) +
                       std::uniform_int_distribution<std::int64_t>(0, 40 * kHundredthsPerDay)(rng));
    if (!IsValidMoment(near)) near = from;
    const ShortString pattern = RandomPattern(rng, StampOf(near), 75);
    SCOPED_TRACE(pattern.str() + " from " + StampOf(from).str());
    const WaitPattern p = CompilePattern(pattern);
    const std::optional<MatchWindow> w = NextWindow(p, from);
    const std::int64_t start = ToHundredths(from);

    // Walk from the start by units: no match before the predicted first.
    const std::int64_t unit = UnitOf(p);
    const std::int64_t first = w ? ToHundredths(w->first) : INT64_MAX;
    std::int64_t t = start;
    for (int step = 0; step < kWalk && t < first && t <= ToHundredths(LastMoment()); ++step) {
      ASSERT_FALSE(Matches(pattern, t)) << StampOf(FromHundredths(t)).str();
      t = NextUnit(t, unit);
    }
    if (!w) {
      ++never;
      continue;
    }
    if (t >= first) ++found_in_walk;
    ASSERT_TRUE(Matches(pattern, first));
    ASSERT_TRUE(Matches(pattern, ToHundredths(w->last)));
    ASSERT_LE(first, ToHundredths(w->last));
    if (first > start) {
      ASSERT_FALSE(Matches(pattern, first - 1));
    }
    if (start > ToHundredths(FirstMoment())) {
      ASSERT_EQ(w->began_earlier, first == start && Matches(pattern, start - 1));
    }
    if (w->reaches_end) {
      ASSERT_EQ(w->last, LastMoment());
    } else {
      ASSERT_FALSE(Matches(pattern, ToHundredths(w->last) + 1));
    }
    // Inside the window every unit matches (a bounded look).
    for (std::int64_t u = first, n = 0; u <= ToHundredths(w->last) && n < 200;
         u = NextUnit(u, unit), ++n) {
      ASSERT_TRUE(Matches(pattern, u)) << StampOf(FromHundredths(u)).str();
    }
  }
  EXPECT_GT(found_in_walk, 500);
  EXPECT_GT(never, 100);
}

}  // namespace
}  // namespace mavik
