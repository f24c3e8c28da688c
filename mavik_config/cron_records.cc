/*
 * Turns the cron entries of a program's store into findings for check, forecasts for next and
 * lanes for plan. Each path parses the entry's text with ParseCronRecord; a RecordForecast carries
 * that text, not a schedule, so CronRecordRuns and GatherCronLane parse it again before they ask
 * NextCronRuns. Entries are counted from 1 in store order, and their places in the files are
 * matched to them by that position.
 */
#include "mavik_config/cron_records.h"

#include "patterns/cron_runs.h"
#include "patterns/cron_schedule.h"
#include "program/store_access.h"
#include "store/store.h"
#include "support/configuration_keys.h"
#include "support/text.h"

namespace mavik {

// Findings are sparse: an entry that parses and names a built-in action adds none, so a caller
// must use n, not the position in the vector.
std::vector<CronFinding> CronFindings(Program& program) {
  std::vector<CronFinding> findings;
  const std::int32_t n = CountKey(program, kCronKey);
  for (std::int32_t k = 1; k <= n; ++k) {
    const ShortString text = GetValue(program, kCronKey, k);
    const CronRecord read = ParseCronRecord(text);
    CronFinding f;
    f.n = k;
    if (!read.ok) {
      f.error = true;
      f.message = "the crontab fields are wrong: " + read.problem + "; the record never runs";
      findings.push_back(f);
      continue;
    }
    const ShortString word = NthWord(text, read.command_word);
    const ShortString action = UpperText(word);
    if (IsBuiltInAction(action.view())) continue;
    // The size test keeps action[0] off an empty word. Built-ins have already been passed over, so
    // a '*' here marks a word that only looks like one.
    if (action.size() > 0 && action[0] == '*') {
      f.message = "action " + word.str() + " is not a built-in (" + BuiltInActionList() +
                  "): it runs as a command";
    } else {
      f.command = word.str();
    }
    findings.push_back(f);
  }
  return findings;
}

std::vector<const EntryFrom*> CronSources(const ReadingRecord& record) {
  // The pointers reach into record.entries and hold only while that vector is left unchanged.
  std::vector<const EntryFrom*> sources;
  for (const EntryFrom& e : record.entries) {
    if (e.key == UpperText(kCronKey)) sources.push_back(&e);
  }
  return sources;
}

RecordForecast DescribeCronRecord(Program& program, const ReadingRecord& record,
                                  const std::vector<const EntryFrom*>& sources, std::int32_t k) {
  RecordForecast f;
  f.cron = true;
  // Cron records are numbered on from the wait records: with 3 wait entries, cron entry 2 gets
  // index 5.
  f.index = CountKey(program, kWaitKey) + k;
  // Sources count from 0 and k from 1. When the readers told of fewer entries than the store
  // holds, place stays empty.
  if (static_cast<std::size_t>(k) <= sources.size()) {
    f.place = record.PlaceOf(*sources[static_cast<std::size_t>(k - 1)]);
  }
  // The fields are read once, as the waiter reads them when it prepares
  // its records.
  const ShortString text = GetValue(program, kCronKey, k);
  f.text = text.str();
  const CronRecord read = ParseCronRecord(text);
  f.pattern = read.fields.str();
  if (!read.ok) {
    f.kind = RecordForecast::Kind::kMalformed;
    f.problem = read.problem;
  }
  return f;
}

std::vector<LocalWindow> CronRecordRuns(LocalZone& zone, const RecordForecast& forecast,
                                        std::int64_t from_utc, int count) {
  const CronRecord read = ParseCronRecord(ShortString(forecast.text));
  if (!read.ok) return {};
  return NextCronRuns(zone, read.schedule, from_utc, count);
}

void ForecastCronRecords(Program& program, const ReadingRecord& record, LocalZone& zone,
                         std::int64_t from_utc, int count, NextReport& report) {
  const std::vector<const EntryFrom*> sources = CronSources(record);
  const std::int32_t n = CountKey(program, kCronKey);
  for (std::int32_t k = 1; k <= n; ++k) {
    RecordForecast f = DescribeCronRecord(program, record, sources, k);
    if (f.kind == RecordForecast::Kind::kWindows) {
      f.windows = CronRecordRuns(zone, f, from_utc, count);
      // A well-formed schedule whose search finds no run becomes kNever, while a malformed record
      // keeps its kind and its problem.
      if (f.windows.empty()) f.kind = RecordForecast::Kind::kNever;
    }
    report.records.push_back(std::move(f));
  }
}

void GatherCronLane(LocalZone& zone, const RecordForecast& forecast, const PlanSpan& span,
                    PlanLane& lane) {
  lane.windows.clear();
  lane.bands.clear();
  lane.dense = false;
  lane.has_later = false;
  const CronRecord read = ParseCronRecord(ShortString(forecast.text));
  if (!read.ok) return;
  // A month of every minute is some 45000 runs: all of them, in one search
  // that knows the summer time it passes.
  constexpr int kMostRuns = 100000;
  lane.windows = NextCronRuns(zone, read.schedule, span.from_utc, kMostRuns, span.end_utc);
  if (lane.windows.empty()) {
    // Only a lane with no run inside the span looks past its end, and one run is enough to tell
    // when the record is next due.
    const std::vector<LocalWindow> later = NextCronRuns(zone, read.schedule, span.end_utc, 1);
    if (!later.empty()) {
      lane.has_later = true;
      lane.later = later.front().first;
    }
  }
  // Counted from the full search, hence exact even for a lane drawn as bands: 23 * 60 = 1380 runs
  // on the day summer time begins.
  lane.window_count = static_cast<std::int64_t>(lane.windows.size());
  lane.count_estimated = false;
  if (lane.windows.size() > static_cast<std::size_t>(kLaneMarks)) BandLaneByColumns(span, lane);
}

}  // namespace mavik
