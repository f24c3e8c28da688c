/*
 * Gathers the windows of forecast records over a span of real time and lays them out as lanes of
 * single marks or, where they crowd, as counted bands. SpanFrom fixes the span, GatherPlan fills
 * one lane per record and the clock changes, and FinishPlan then works on the gathered lanes.
 * Bands are made here in two ways: by sampling when a single lane has too many windows, and by
 * exact counting when the page as a whole is too full. Instants are UTC hundredths of a second.
 */
#include "mavik_config/plan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "mavik_config/compiled_io.h"
#include "mavik_config/cron_records.h"
#include "mavik_config/quiet_platform.h"
#include "mavik_config/waiter_reading.h"
#include "patterns/pattern_problems.h"
#include "platform/error_text.h"
#include "platform/services.h"
#include "program/program.h"
#include "support/text.h"

namespace mavik {

namespace {

// The list cuts a record's text to this many characters, and so does the plan.
constexpr std::size_t kShownText = 70;
// Windows looked at in each column of a crowded lane: enough to tell how
// often the record fires there.
constexpr int kSamples = 16;

struct Column {
  std::int64_t count = 0;
  std::int64_t first = 0;
  std::int64_t last = 0;
  bool estimated = false;
};

std::int64_t ColumnStart(const PlanSpan& span, int c) {
  const std::int64_t length = span.end_utc - span.from_utc;
  return span.from_utc + length * c / kBandColumns;
}

int ColumnOf(const PlanSpan& span, std::int64_t utc) {
  const std::int64_t length = span.end_utc - span.from_utc;
  if (length <= 0 || utc <= span.from_utc) return 0;
  // The largest c whose start is at or before utc.
  int c = static_cast<int>((utc - span.from_utc) * kBandColumns / length);
  while (c + 1 < kBandColumns && ColumnStart(span, c + 1) <= utc) ++c;
  while (c > 0 && ColumnStart(span, c) > utc) --c;
  return std::min(c, kBandColumns - 1);
}

// Runs of columns holding windows, one band each; a gap of fewer than
// kBandGap empty columns does not end a band, so that a record firing a few
// times a day is one band over a month, not hundreds.
constexpr int kBandGap = 8;

std::vector<PlanBand> BandsOf(const std::vector<Column>& columns) {
  std::vector<PlanBand> bands;
  // Starting as if after a full gap makes the first filled column open a band. Filled columns 0
  // and 8 have 7 empty ones between them and share a band; 0 and 9 have 8 and do not.
  int empty = kBandGap;
  for (const Column& c : columns) {
    if (c.count == 0) {
      ++empty;
      continue;
    }
    if (empty >= kBandGap) bands.push_back({c.first, c.last, 0, false});
    empty = 0;
    PlanBand& b = bands.back();
    b.last_utc = std::max(b.last_utc, c.last);
    b.windows += c.count;
    b.estimated = b.estimated || c.estimated;
  }
  return bands;
}

void SetBands(PlanLane& lane, std::vector<PlanBand> bands) {
  lane.dense = true;
  lane.bands = std::move(bands);
  lane.windows.clear();
  lane.window_count = 0;
  lane.count_estimated = false;
  for (const PlanBand& b : lane.bands) {
    lane.window_count += b.windows;
    lane.count_estimated = lane.count_estimated || b.estimated;
  }
}

// A crowded lane, column by column: the windows of each column counted up
// to kSamples, and beyond that told from how closely the samples follow
// each other. A column with none jumps to the column of the next window.
std::vector<PlanBand> SampledBands(LocalZone& zone, const WaitPattern& pattern,
                                   const PlanSpan& span) {
  std::vector<Column> columns(kBandColumns);
  int c = 0;
  while (c < kBandColumns) {
    const std::int64_t start = ColumnStart(span, c);
    const std::int64_t end = c + 1 < kBandColumns ? ColumnStart(span, c + 1) : span.end_utc;
    // Asks for one more than kSamples; a shorter answer means no windows are left after these.
    // That has to be noted before the erase below shrinks the list.
    std::vector<LocalWindow> got = NextLocalWindows(zone, pattern, start, kSamples + 1);
    const bool full = got.size() == static_cast<std::size_t>(kSamples + 1);
    // A window already open belongs to the column it began in.
    if (c > 0 && !got.empty() && got.front().began_earlier) got.erase(got.begin());
    if (got.empty() || got.front().first_utc >= span.end_utc) break;
    // Moves forward each time, since a window at or after end lies in a later column.
    if (got.front().first_utc >= end) {
      c = ColumnOf(span, got.front().first_utc);
      continue;
    }
    Column& col = columns[static_cast<std::size_t>(c)];
    std::size_t inside = 0;
    while (inside < got.size() && got[inside].first_utc < end) ++inside;
    col.first = got.front().first_utc;
    col.last = got[inside - 1].last_utc;
    if (inside < got.size() || !full) {
      col.count = static_cast<std::int64_t>(inside);
    } else {
      // As many as fit into the rest of the column at the samples' pace.
      const double pace = static_cast<double>(got[inside - 1].first_utc - col.first) /
                          static_cast<double>(inside - 1);
      // In a one-day span a column is 36000 long. With a window every second the pace is 100,
      // which gives 1 + 35999 / 100 = 360 windows, and 240 such columns make 86400. At least 16
      // samples lie inside here, so the pace never divides by zero.
      col.count = 1 + static_cast<std::int64_t>(static_cast<double>(end - 1 - col.first) / pace);
      col.estimated = true;
      col.last = end - 1;
    }
    col.last = std::min(col.last, span.end_utc - 1);
    ++c;
  }
  return BandsOf(columns);
}

std::string ShownText(std::string text) {
  if (text.size() > kShownText) text = text.substr(0, kShownText - 3) + "...";
  return text;
}

std::string NeverReason(const RecordForecast& f, const CivilMoment& from) {
  switch (f.kind) {
    case RecordForecast::Kind::kMalformed: {
      if (f.cron) return "the crontab fields are wrong: " + f.problem + "; the record never runs";
      const ShortString text(f.text);
      return "a wait record needs a date word, a time word and an action: this one has " +
             std::to_string(NthWord(text, 1).empty() ? 0 : WordCount(text)) +
             " word(s) and never fires";
    }
    case RecordForecast::Kind::kDependsOnTime:
      return "not predicted: its pattern depends on the time (%now%)";
    case RecordForecast::Kind::kNever:
      if (f.cron) return "its schedule has no run left in the calendar";
      if (std::optional<std::string> why = WhyNeverMatches(ShortString(f.pattern), from)) {
        return "the pattern can never match: " + *why;
      }
      return "it has no window from the start on: its wall-clock times never happen here";
    case RecordForecast::Kind::kWindows:
      break;
  }
  return "";
}

// Sweeps the opening and closing instants in order and counts the open windows; an overlap lasts
// while two or more are open. Windows are cut to the span, so each closes by its end and the last
// overlap is completed too.
void FindOverlaps(Plan& plan) {
  struct Event {
    std::int64_t at;
    int step;  // +1 a window opens, -1 one has closed
    std::int32_t record;
  };
  std::vector<Event> events;
  for (const PlanLane& lane : plan.lanes) {
    for (const LocalWindow& w : lane.windows) {
      events.push_back({std::max(w.first_utc, plan.span.from_utc), 1, lane.index});
      events.push_back({std::min(w.last_utc, plan.span.end_utc - 1) + 1, -1, lane.index});
    }
  }
  // At the same instant closings sort before openings: a window ending at 03:59:59.99 and one
  // starting at 04:00 both have an event at 04:00, yet are not counted as open together.
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.at != b.at ? a.at < b.at : a.step < b.step;
  });
  std::map<std::int32_t, int> open;
  int open_count = 0;
  PlanOverlap current;
  for (const Event& e : events) {
    const bool was = open_count >= 2;
    open_count += e.step;
    if (e.step > 0) {
      ++open[e.record];
    } else if (--open[e.record] == 0) {
      open.erase(e.record);
    }
    const bool is = open_count >= 2;
    if (!was && is) {
      current = {e.at, e.at, {}};
    } else if (was && !is) {
      current.last_utc = e.at - 1;
      plan.overlaps.push_back(current);
    }
    // Looked at after each event while the overlap lasts, so a record that joins later is listed
    // too, but once.
    if (is) {
      for (const auto& [record, n] : open) {
        if (std::find(current.records.begin(), current.records.end(), record) ==
            current.records.end()) {
          current.records.push_back(record);
        }
      }
    }
  }
  for (PlanOverlap& o : plan.overlaps) std::sort(o.records.begin(), o.records.end());
}

}  // namespace

PlanSpan SpanFrom(LocalZone& zone, const CivilMoment& from, int days) {
  PlanSpan span;
  span.days = days;
  span.from_utc = InstantOfLocal(zone, from);
  span.from = LocalMomentAt(zone, span.from_utc);
  // The days are added on the wall clock, not as 24 hours each of real time, so three days with a
  // skipped hour among them last 71 hours.
  span.end_utc = InstantOfLocal(
      zone,
      FromHundredths(ToHundredths(from) + static_cast<std::int64_t>(days) * kHundredthsPerDay));
  if (span.end_utc <= span.from_utc) span.end_utc = span.from_utc + 1;
  return span;
}

// Searches on in chunks of 8, 16, 32 and then 64 windows, so a sparse pattern costs one short
// search. At the 301st window in the span the marks found so far are dropped and the whole lane is
// sampled anew.
void GatherLane(LocalZone& zone, const WaitPattern& pattern, const PlanSpan& span, PlanLane& lane) {
  lane.windows.clear();
  lane.bands.clear();
  lane.dense = false;
  lane.has_later = false;
  std::int64_t r = span.from_utc;
  int chunk = 8;
  for (;;) {
    const std::vector<LocalWindow> got = NextLocalWindows(zone, pattern, r, chunk);
    bool past = false;
    for (const LocalWindow& w : got) {
      if (w.first_utc >= span.end_utc) {
        past = true;
        if (lane.windows.empty()) {
          lane.has_later = true;
          lane.later = w.first;
        }
        break;
      }
      lane.windows.push_back(w);
      if (lane.windows.size() > static_cast<std::size_t>(kLaneMarks)) {
        SetBands(lane, SampledBands(zone, pattern, span));
        return;
      }
    }
    // Fewer windows than asked for means there are no more; testing this first also keeps back()
    // off an empty list.
    if (past || static_cast<int>(got.size()) < chunk || got.back().reaches_end) break;
    r = got.back().last_utc + 1;
    chunk = std::min(chunk * 2, 64);
  }
  lane.window_count = static_cast<std::int64_t>(lane.windows.size());
  lane.count_estimated = false;
}

Plan GatherPlan(LocalZone& zone, const NextReport& report, const PlanSpan& span) {
  Plan plan;
  plan.span = span;
  for (const RecordForecast& f : report.records) {
    PlanLane lane;
    lane.index = f.index;
    lane.place = f.place;
    lane.text = ShownText(f.text);
    lane.pattern = f.pattern;
    lane.kind = f.kind;
    if (f.kind == RecordForecast::Kind::kWindows && f.cron) {
      GatherCronLane(zone, f, span, lane);
    } else if (f.kind == RecordForecast::Kind::kWindows) {
      GatherLane(zone, CompilePattern(ShortString(f.pattern)), span, lane);
    } else {
      lane.never_reason = NeverReason(f, span.from);
    }
    plan.lanes.push_back(std::move(lane));
  }
  // end_utc is already outside the span, hence the - 1. The moment a hundredth before a change
  // still shows the old clock.
  for (const ZoneChange& c : ZoneChangesIn(zone, span.from_utc, span.end_utc - 1)) {
    plan.changes.push_back({c, LocalMomentAt(zone, c.at_utc - 1), LocalMomentAt(zone, c.at_utc)});
  }
  FinishPlan(plan);
  return plan;
}

void FinishPlan(Plan& plan) {
  plan.overlaps.clear();
  FindOverlaps(plan);
  std::size_t marks = 0;
  for (const PlanLane& lane : plan.lanes) marks += lane.windows.size();
  // With 30 lanes of 168 marks and one of 7, 5047 in all, seven lanes turn into bands and leave
  // 3871. Among equally busy lanes the first goes first, and the loop stops if only bands are
  // left.
  while (marks > static_cast<std::size_t>(kPageMarks)) {
    PlanLane* busiest = nullptr;
    for (PlanLane& lane : plan.lanes) {
      if (!lane.dense && (busiest == nullptr || lane.windows.size() > busiest->windows.size())) {
        busiest = &lane;
      }
    }
    if (busiest == nullptr) break;
    marks -= busiest->windows.size();
    BandLaneByColumns(plan.span, *busiest);
  }
}

// Needs the windows in time order, as the last one in a column sets its end. The counts are exact,
// so no band is marked estimated; a window reaching over several columns counts only where it
// begins.
void BandLaneByColumns(const PlanSpan& span, PlanLane& lane) {
  std::vector<Column> columns(kBandColumns);
  for (const LocalWindow& w : lane.windows) {
    Column& c = columns[static_cast<std::size_t>(ColumnOf(span, w.first_utc))];
    if (c.count == 0) c.first = w.first_utc;
    ++c.count;
    c.last = std::min(w.last_utc, span.end_utc - 1);
  }
  SetBands(lane, BandsOf(columns));
}

// Begins with the wall clock's lead at the start of the span and lets each change at or before utc
// replace it, so the changes have to be in time order. The factor of 100 turns offset_after from
// seconds into hundredths.
std::int64_t PlanOffsetAt(const Plan& plan, std::int64_t utc) {
  std::int64_t offset = ToHundredths(plan.span.from) - plan.span.from_utc;
  for (const PlanChange& c : plan.changes) {
    if (c.change.at_utc <= utc) offset = c.change.offset_after * 100;
  }
  return offset;
}

// The offset is constant between two changes, so the ticks are worked out segment by segment, one
// segment more than there are changes. step must be above zero.
std::vector<std::int64_t> WallClockTicks(const Plan& plan, std::int64_t step, std::int64_t anchor) {
  std::vector<std::int64_t> ticks;
  std::int64_t start = plan.span.from_utc;
  for (std::size_t k = 0; k <= plan.changes.size(); ++k) {
    const std::int64_t end =
        k < plan.changes.size() ? plan.changes[k].change.at_utc : plan.span.end_utc;
    const std::int64_t offset = PlanOffsetAt(plan, start);
    // The first multiple of step at or after the segment's first wall-clock moment.
    std::int64_t m = start + offset - anchor;
    // The remainder of a negative number is negative in C++, so it is brought into 0 to step - 1.
    // With a step of one hour, 03:30 leaves 180000 and moves on by another 180000 to 04:00.
    std::int64_t rest = m % step;
    if (rest < 0) rest += step;
    if (rest != 0) m += step - rest;
    for (m += anchor; m - offset < end; m += step) ticks.push_back(m - offset);
    start = end;
  }
  return ticks;
}

// Hundredths are left out, and with no offset in the text both passes of a repeated hour read
// alike.
std::string IsoOf(const CivilMoment& m) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", m.year, m.month, m.day, m.hour,
                m.minute, m.second);
  return text;
}

}  // namespace mavik
