#include "mavik_config/plan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "patterns/civil_moment.h"
#include "patterns/wait_pattern.h"
#include "platform/civil_days.h"
#include "platform/local_zone_fake.h"
#include "support/text.h"

namespace mavik {
namespace {

// Patterns holding "??-" are raw strings, so that no compiler warns of trigraphs.

RecordForecast Record(int index, const std::string& text,
                      RecordForecast::Kind kind = RecordForecast::Kind::kWindows) {
  RecordForecast f;
  f.index = index;
  f.text = text;
  const ShortString t(text);
  f.pattern = PatternText(NthWord(t, 1), NthWord(t, 2)).str();
  f.kind = kind;
  return f;
}

Plan PlanOf(LocalZone& zone, const CivilMoment& from, int days,
            const std::vector<RecordForecast>& records) {
  NextReport report;
  report.records = records;
  Plan plan = GatherPlan(zone, report, SpanFrom(zone, from, days));
  plan.program = "x";
  return plan;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t k = 0;
  while (k < text.size()) {
    const std::size_t end = text.find('\n', k);
    lines.push_back(text.substr(k, end - k));
    k = end + 1;
  }
  return lines;
}

TEST(PlanGatherTest, TheLaneHoldsTheWindowsNextFindsInTheSpan) {
  FakeLocalZone zone = CentralEurope2027();
  const WaitPattern p = CompilePattern(R"(??-???-????, ?2:30)");
  const PlanSpan span = SpanFrom(zone, {2027, 3, 27, 0, 0, 0, 0}, 3);
  PlanLane lane;
  GatherLane(zone, p, span, lane);
  // 02:30, 12:30 and 22:30 each day, but not 02:30 on the 28th: that hour
  // is skipped.
  std::vector<std::string> starts;
  for (const LocalWindow& w : lane.windows) starts.push_back(IsoOf(w.first));
  EXPECT_EQ(starts, (std::vector<std::string>{"2027-03-27T02:30:00", "2027-03-27T12:30:00",
                                              "2027-03-27T22:30:00", "2027-03-28T12:30:00",
                                              "2027-03-28T22:30:00", "2027-03-29T02:30:00",
                                              "2027-03-29T12:30:00", "2027-03-29T22:30:00"}));
  EXPECT_EQ(lane.window_count, 8);
  EXPECT_FALSE(lane.dense);
  // The same as next's search gives from the start.
  std::vector<LocalWindow> next = NextLocalWindows(zone, p, span.from_utc, 9);
  ASSERT_EQ(next.size(), 9u);
  EXPECT_LT(next[7].first_utc, span.end_utc);
  EXPECT_GE(next[8].first_utc, span.end_utc);
  // The span of three days is 71 hours long.
  EXPECT_EQ(span.end_utc - span.from_utc, 71 * 360000);
}

TEST(PlanGatherTest, ACrowdedLaneBecomesABandWithItsCount) {
  FakeLocalZone zone(3600);
  PlanLane lane;
  // A window at the start of every second: 86400 in a day.
  GatherLane(zone, CompilePattern(R"(??-???-????, ??:??:??.0?)"),
             SpanFrom(zone, {2027, 6, 1, 0, 0, 0, 0}, 1), lane);
  EXPECT_TRUE(lane.dense);
  EXPECT_TRUE(lane.windows.empty());
  ASSERT_EQ(lane.bands.size(), 1u);
  EXPECT_EQ(lane.window_count, 86400);
  EXPECT_TRUE(lane.count_estimated);
  // Only on the 2nd: a band over that day alone.
  PlanLane second;
  const PlanSpan span = SpanFrom(zone, {2027, 6, 1, 0, 0, 0, 0}, 3);
  GatherLane(zone, CompilePattern(R"(?2-JUN-????, ??:??:??.0?)"), span, second);
  ASSERT_EQ(second.bands.size(), 1u);
  EXPECT_EQ(second.bands[0].first_utc, UtcHundredths(2027, 6, 1, 23, 0));
  EXPECT_EQ(second.window_count, 86400);
}

TEST(PlanGatherTest, TheBusiestLanesBecomeBandsWhenThePageIsFull) {
  FakeLocalZone zone(0);
  std::vector<RecordForecast> records;
  // 30 records firing every hour for a week: 5040 marks, more than a page holds.
  for (int k = 1; k <= 30; ++k) records.push_back(Record(k, R"(??-???-????, ??:07 echo)"));
  records.push_back(Record(31, R"(??-???-????, 12:00 echo)"));
  const Plan plan = PlanOf(zone, {2027, 6, 1, 0, 0, 0, 0}, 7, records);
  std::size_t marks = 0;
  int bands = 0;
  for (const PlanLane& lane : plan.lanes) {
    marks += lane.windows.size();
    if (lane.dense) {
      ++bands;
      EXPECT_EQ(lane.window_count, 168);
      EXPECT_FALSE(lane.count_estimated);
    }
  }
  EXPECT_LE(marks, static_cast<std::size_t>(kPageMarks));
  EXPECT_EQ(bands, 7);
  EXPECT_FALSE(plan.lanes.back().dense);
  EXPECT_EQ(plan.lanes.back().window_count, 7);
}

TEST(PlanGatherTest, OverlapsOnlyWhereTwoRecordsShareAMoment) {
  FakeLocalZone zone(0);
  const Plan shared =
      PlanOf(zone, {2027, 6, 1, 0, 0, 0, 0}, 1,
             {Record(1, R"(??-???-????, 03: a)"), Record(2, R"(??-???-????, 03:3 b)"),
              Record(3, R"(??-???-????, 05: c)")});
  ASSERT_EQ(shared.overlaps.size(), 1u);
  EXPECT_EQ(shared.overlaps[0].first_utc, UtcHundredths(2027, 6, 1, 3, 30));
  EXPECT_EQ(shared.overlaps[0].last_utc, UtcHundredths(2027, 6, 1, 3, 40) - 1);
  EXPECT_EQ(shared.overlaps[0].records, (std::vector<std::int32_t>{1, 2}));
  // Back to back is no overlap.
  const Plan apart =
      PlanOf(zone, {2027, 6, 1, 0, 0, 0, 0}, 1,
             {Record(1, R"(??-???-????, 03: a)"), Record(2, R"(??-???-????, 04: b)")});
  EXPECT_TRUE(apart.overlaps.empty());
}

TEST(PlanGatherTest, TheClockChangesAndTheirTicks) {
  FakeLocalZone zone = CentralEurope2027();
  const Plan plan = PlanOf(zone, {2027, 3, 28, 0, 0, 0, 0}, 1, {});
  ASSERT_EQ(plan.changes.size(), 1u);
  EXPECT_EQ(plan.changes[0].change.at_utc, UtcHundredths(2027, 3, 28, 1, 0));
  EXPECT_EQ(StampOf(plan.changes[0].before).str(), "28-MAR-2027, 01:59:59.99");
  EXPECT_EQ(StampOf(plan.changes[0].after).str(), "28-MAR-2027, 03:00:00.00");
  // 23 wall-clock hours: 02:00 never shows.
  const std::vector<std::int64_t> hours = WallClockTicks(plan, 360000);
  ASSERT_EQ(hours.size(), 23u);
  EXPECT_EQ(hours[1], UtcHundredths(2027, 3, 28, 0, 0));
  EXPECT_EQ(hours[2], UtcHundredths(2027, 3, 28, 1, 0));
  // In October 02:00 shows twice.
  const Plan autumn = PlanOf(zone, {2027, 10, 31, 0, 0, 0, 0}, 1, {});
  EXPECT_EQ(WallClockTicks(autumn, 360000).size(), 25u);
}

// The drawing for a terminal: the rows of each case, as written out.
struct TextCase {
  const char* name;
  int days;
  std::vector<RecordForecast> records;
  bool unicode;
  std::vector<std::string> expected;  // lines the drawing holds, in order

  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class PlanTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PlanTextTest, Draws) {
  const TextCase& c = GetParam();
  FakeLocalZone zone(0);
  const Plan plan = PlanOf(zone, {2027, 6, 1, 0, 0, 0, 0}, c.days, c.records);
  const std::string text = PlanText(plan, c.unicode);
  const std::vector<std::string> lines = Lines(text);
  std::size_t at = 0;
  for (const std::string& want : c.expected) {
    while (at < lines.size() && lines[at] != want) ++at;
    EXPECT_LT(at, lines.size()) << "missing or out of order: \"" << want << "\"\n" << text;
  }
  for (const std::string& line : lines) {
    std::size_t width = 0;
    for (unsigned char ch : line) width += (ch & 0xC0) != 0x80;
    EXPECT_LE(width, 80u) << line;
    if (!c.unicode) {
      for (unsigned char ch : line) EXPECT_LT(ch, 128) << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanTextTest,
    ::testing::Values(
        TextCase{
            "Day",
            1,
            {Record(1, R"(??-???-????, 02:30 echo half past two)"),
             Record(2, R"(??-???-????, 1?:00:00 echo ten to seven)"),
             Record(3, R"(??-???-????, 0?:3 *Write_list)")},
            false,
            {"From 1-JUN-2027, 00:00:00.00 for 1 day, local time; a column per hour:",
             "                                               1-JUN-2027",
             "                                               00 03 06 09 12 15 18 21",
             "  1 ??-???-????, 02:30 echo half past two      ..1.....................        1",
             "  2 ??-???-????, 1?:00:00 echo ten to seven    ..........1111111111....       10",
             "  3 ??-???-????, 0?:3 *Write_list              1111111111..............       10"}},
        TextCase{
            "Week",
            7,
            {Record(1, R"(??-???-????, 12:00 echo noon)"),
             Record(2, R"(?3-JUN-????, 0 echo morning)")},
            false,
            {"                                           Tu1 We2 Th3 Fr4 Sa5 Su6 Mo7",
             "                                             12  12  12  12  12  12  12",
             "  1 ??-???-????, 12:00 echo noon           ..1...1...1...1...1...1...1.        7",
             "  2 ?3-JUN-????, 0 echo morning            ........1-..................        1"}},
        TextCase{
            "Month",
            30,
            {Record(1, R"(?1-???-????, 08:00 echo first)")},
            false,
            {"                                         JUN",
             "                                         1    6    11   16   21   26",
             "  1 ?1-???-????, 08:00 echo first        1.........1.........1.........        3"}},
        TextCase{"NeverMatching",
                 1,
                 {Record(1, R"(31-FEB-????, 12:00 echo never)", RecordForecast::Kind::kNever),
                  Record(2, "lonely", RecordForecast::Kind::kMalformed)},
                 false,
                 {"Never fire:", "  1 31-FEB-????, 12:00 echo never",
                  "      the pattern can never match: the date does not exist: no month it allows",
                  "      has that day", "  2 lonely",
                  "      a wait record needs a date word, a time word and an action: this one has",
                  "      1 word(s) and never fires"}},
        TextCase{
            "DenseAsABand",
            1,
            {Record(1, R"(??-???-????, ??:??:??.0? echo every second of the day)")},
            false,
            {"  1 ??-???-????, ??:??:??.0? echo every sec... ========================   ~86400"}},
        TextCase{
            "ToATerminal",
            1,
            {Record(1, R"(??-???-????, ??:??:??.0? echo every second of the day)"),
             Record(2, R"(??-???-????, 02:30 echo half past two)")},
            true,
            {"  1 ??-???-????, ??:??:??.0? echo every sec... "
             "\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88"
             "\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88"
             "\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88"
             "\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88"
             "   ~86400",
             "  2 ??-???-????, 02:30 echo half past two      \xC2\xB7\xC2\xB7"
             "1\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7"
             "\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7"
             "\xC2\xB7        1"}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(PlanHtmlTest, TextsFromTheConfigurationAreEscaped) {
  FakeLocalZone zone(0);
  const Plan plan = PlanOf(zone, {2027, 6, 1, 0, 0, 0, 0}, 1,
                           {Record(1, "??-???-????, 03: echo <script>&\"'\xE9"),
                            Record(2, "31-FEB-????, 1 <b>", RecordForecast::Kind::kNever)});
  const std::string page = PlanHtml(plan);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("echo &lt;script&gt;&amp;&quot;&#39;\xC3\xA9"), std::string::npos);
  EXPECT_NE(page.find("data-start=\"2027-06-01T03:00:00\""), std::string::npos);
  EXPECT_EQ(page.find("http://", page.find("<svg") + 60), std::string::npos);
}

TEST(PlanHtmlTest, AMonthOf256RecordsIsASmallPage) {
  FakeLocalZone zone = CentralEurope2027();
  std::vector<RecordForecast> records;
  const char* const kinds[] = {
      R"(??-???-????, ?3:15 echo a)",       R"(??-???-????, ??:?5:00 echo b)",
      R"(??-???-????, ??:??:?0.0? echo c)", R"(?1-???-????, 0 echo d)",
      R"(??-???-????, 12:00 echo e)",       R"(??-???-????, ??:30:00 echo f)",
      R"(??-???-????, 0?:?? echo g)",       R"(31-FEB-????, 1 echo h)"};
  for (int k = 0; k < 256; ++k) {
    records.push_back(
        Record(k + 1, kinds[k % 8],
               k % 8 == 7 ? RecordForecast::Kind::kNever : RecordForecast::Kind::kWindows));
  }
  const Plan plan = PlanOf(zone, {2027, 3, 1, 0, 0, 0, 0}, 31, records);
  EXPECT_LT(PlanHtml(plan).size(), 1000000u);
}

}  // namespace
}  // namespace mavik
