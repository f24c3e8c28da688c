#include "patterns/cron_runs.h"

#include <algorithm>
#include <optional>

#include "patterns/civil_moment.h"

namespace mavik {

namespace {

constexpr std::int64_t kMinute = 6000;  // in hundredths
constexpr std::int64_t kDay = kHundredthsPerDay;
// A skipped stretch longer than two days is a zone leaving out a whole day
// at most; its fixed-time runs are looked for that far back.
constexpr std::int64_t kLongestSkip = 2 * 1440;
// With nothing to run for this long, the search looks again from there.
constexpr std::int64_t kLookAhead = 400 * kDay;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b != 0 && (a < 0) != (b < 0)) --q;
  return q;
}

std::int64_t OffsetAt(LocalZone& zone, std::int64_t utc) {
  return zone.OffsetAt(FloorDiv(utc, 100)) * 100;
}

}  // namespace

bool CronRunsNow(const CronSchedule& schedule, CronProgress& p, std::int64_t wall,
                 std::int64_t real) {
  if (!p.seen) {
    p = {true, wall, real, wall};
    return CronMatchesMinute(schedule, wall);
  }
  if (wall == p.wall_minute && real == p.real_minute) return false;
  // Set back: the minutes from here on come round again.
  if (real < p.real_minute) p.shown_until = wall - 1;
  const bool fixed = RunsAtFixedTime(schedule);
  bool runs = false;
  // A minute shown already (the hour summer time's end repeats) runs again
  // only when the record runs by the wall clock.
  if (wall > p.shown_until || !fixed) runs = CronMatchesMinute(schedule, wall);
  // The wall clock ran ahead of real time: summer time began, and the
  // minutes it left out run now, once.
  const std::int64_t skipped = (wall - p.wall_minute) - (real - p.real_minute);
  if (!runs && fixed && real >= p.real_minute && skipped > 0) {
    const std::int64_t first = std::max(wall - std::min(skipped, kLongestSkip), p.shown_until + 1);
    for (std::int64_t m = first; m < wall && !runs; ++m) runs = CronMatchesMinute(schedule, m);
  }
  p.wall_minute = wall;
  p.real_minute = real;
  p.shown_until = std::max(p.shown_until, wall);
  return runs;
}

std::vector<LocalWindow> NextCronRuns(LocalZone& zone, const CronSchedule& schedule,
                                      std::int64_t from_utc, int count, std::int64_t until_utc) {
  std::vector<LocalWindow> runs;
  if (count <= 0) return runs;
  CronProgress progress;
  const std::int64_t calendar_end = ToHundredths(LastMoment());
  // Returns false once the wall clock is past the calendar.
  const auto look = [&](std::int64_t r) {
    const std::int64_t offset = OffsetAt(zone, r);
    const std::int64_t wall = r + offset;
    if (wall > calendar_end || r >= until_utc) return false;
    const std::int64_t real_minute = FloorDiv(r, kMinute);
    if (CronRunsNow(schedule, progress, FloorDiv(wall, kMinute), real_minute)) {
      LocalWindow w;
      w.first_utc = r;
      w.last_utc = (real_minute + 1) * kMinute - 1;
      w.first = FromHundredths(wall);
      w.last = FromHundredths(w.last_utc + offset);
      w.began_earlier = r == from_utc && FloorDiv(wall, kMinute) * kMinute != wall;
      runs.push_back(w);
    }
    return true;
  };

  std::int64_t r = from_utc;
  const long max_steps = 4L * count + 100000;
  for (long step = 0; step < max_steps && static_cast<int>(runs.size()) < count; ++step) {
    if (!look(r)) break;
    const std::int64_t offset = OffsetAt(zone, r);
    const std::int64_t next_minute = (FloorDiv(r, kMinute) + 1) * kMinute;
    const std::optional<std::int64_t> next =
        NextCronMinute(schedule, FloorDiv(r + offset, kMinute) + 1);
    std::int64_t target = r + kLookAhead;
    if (next) target = std::min(target, std::max(next_minute, *next * kMinute - offset));
    const std::vector<ZoneChange> changes = ZoneChangesIn(zone, r, target);
    if (changes.empty()) {
      if (!next) break;
      r = target;
      continue;
    }
    // Look just before the change, as a waiter awake each minute would,
    // and then at the first minute after it.
    const std::int64_t at = changes.front().at_utc;
    const std::int64_t before = FloorDiv(at - 1, kMinute) * kMinute;
    if (before > r && !look(before)) break;
    if (static_cast<int>(runs.size()) >= count) break;
    r = FloorDiv(at + kMinute - 1, kMinute) * kMinute;
  }
  if (static_cast<int>(runs.size()) > count) runs.resize(static_cast<std::size_t>(count));
  return runs;
}

}  // namespace mavik
