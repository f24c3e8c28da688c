#ifndef MAVIK_MAVIK_CONFIG_PLAN_H_
#define MAVIK_MAVIK_CONFIG_PLAN_H_

// mavik-config plan: every wait record's windows over a day, a week or a
// month, found by the same window search as next, drawn as a page or for
// a terminal.

#include <cstdint>
#include <string>
#include <vector>

#include "mavik_config/next.h"
#include "patterns/civil_moment.h"
#include "patterns/local_windows.h"
#include "patterns/wait_pattern.h"
#include "platform/local_zone.h"

namespace mavik {

/// The stretch of real time drawn: from its start to the same wall-clock
/// time days later (a day with a clock change is 23 or 25 hours long).
struct PlanSpan {
  std::int64_t from_utc = 0;
  std::int64_t end_utc = 0;  // first hundredth after the span
  CivilMoment from;
  int days = 1;
};

/// A stretch of a lane too crowded to draw window by window.
struct PlanBand {
  std::int64_t first_utc = 0;
  std::int64_t last_utc = 0;
  std::int64_t windows = 0;
  bool estimated = false;  // counted from samples, not window by window
};

/// One wait record as the plan draws it.
struct PlanLane {
  std::int32_t index = 0;
  std::string place;
  std::string text;  // the record as the list shows it
  std::string pattern;
  RecordForecast::Kind kind = RecordForecast::Kind::kWindows;
  /// Why the record never fires (the words check uses), for the row of its own.
  std::string never_reason;
  /// Every window that begins in the span, unless the lane is a band.
  std::vector<LocalWindow> windows;
  /// The lane drawn as bands with counts in place of marks.
  bool dense = false;
  std::vector<PlanBand> bands;
  std::int64_t window_count = 0;
  bool count_estimated = false;
  /// The first window after the span when none falls in it.
  bool has_later = false;
  CivilMoment later;
};

/// A stretch where windows of two or more records are open at once.
struct PlanOverlap {
  std::int64_t first_utc = 0;
  std::int64_t last_utc = 0;
  std::vector<std::int32_t> records;
};

struct PlanChange {
  ZoneChange change;
  CivilMoment before;  // the wall clock just before the change
  CivilMoment after;   // and at it
};

struct Plan {
  std::string program;
  PlanSpan span;
  std::vector<PlanLane> lanes;
  std::vector<PlanChange> changes;
  std::vector<PlanOverlap> overlaps;
};

/// Lanes with more windows than this in the span are drawn as bands.
constexpr int kLaneMarks = 300;
/// Marks on one page at most: the busiest lanes become bands beyond it, so
/// that a month of hundreds of records stays a small page.
constexpr int kPageMarks = 4000;
/// Columns of the time axis a band is counted in.
constexpr int kBandColumns = 240;

/// The span of days from a wall-clock moment.
PlanSpan SpanFrom(LocalZone& zone, const CivilMoment& from, int days);

/// The lane of one pattern over the span: its windows, or its bands.
void GatherLane(LocalZone& zone, const WaitPattern& pattern, const PlanSpan& span, PlanLane& lane);

/// The plan from next's forecast of the records (its windows are not used:
/// the lanes are gathered afresh over the span).
Plan GatherPlan(LocalZone& zone, const NextReport& report, const PlanSpan& span);

/// Draws a lane's windows as bands, counted column by column.
void BandLaneByColumns(const PlanSpan& span, PlanLane& lane);

/// Turns the busiest lanes into bands until the page holds at most
/// kPageMarks marks, then finds the overlaps of what is drawn mark by mark.
void FinishPlan(Plan& plan);

/// The wall clock's lead on real time (hundredths) at an instant of the span.
std::int64_t PlanOffsetAt(const Plan& plan, std::int64_t utc);
/// The instants in [from, end) of the span at which the wall clock shows a
/// whole multiple of step (hundredths, counted from anchor, a wall-clock
/// moment): every local hour, every midnight. A skipped hour has none, a
/// repeated one two.
std::vector<std::int64_t> WallClockTicks(const Plan& plan, std::int64_t step,
                                         std::int64_t anchor = 0);

/// The ISO 8601 text of a wall-clock moment, "2027-03-28T03:00:00".
std::string IsoOf(const CivilMoment& moment);

std::string PlanHtml(const Plan& plan);
/// The plan for a terminal, at most 80 columns; plain ASCII unless unicode.
std::string PlanText(const Plan& plan, bool unicode);

}  // namespace mavik

#endif  // MAVIK_MAVIK_CONFIG_PLAN_H_
