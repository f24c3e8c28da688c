#include "patterns/local_windows.h"

#include <optional>

#include "patterns/next_window.h"

namespace mavik {

namespace {

constexpr std::int64_t kHour = 360000;  // in hundredths
constexpr std::int64_t kDay = kHundredthsPerDay;
// Zone changes inside one window are followed for this long; a window that
// lasts longer is told with its wall-clock end.
constexpr std::int64_t kFollowLimit = 400 * kDay;
constexpr int kMaxSteps = 100000;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b != 0 && (a < 0) != (b < 0)) --q;
  return q;
}

std::int64_t OffsetAt(LocalZone& zone, std::int64_t utc) {
  return zone.OffsetAt(FloorDiv(utc, 100)) * 100;
}

// The first instant in (a, b] at which the zone's offset differs from the one
// at a, probed hour by hour and then narrowed to the second; zones change
// their offset at most a few times a year.
std::optional<std::int64_t> FirstChange(LocalZone& zone, std::int64_t a, std::int64_t b) {
  const std::int64_t offset = OffsetAt(zone, a);
  std::int64_t low = FloorDiv(a, 100);
  const std::int64_t end = FloorDiv(b, 100);
  while (low < end) {
    std::int64_t high = low + kHour / 100 < end ? low + kHour / 100 : end;
    if (zone.OffsetAt(high) * 100 != offset) {
      // offset holds at low, not at high: find the first second that differs.
      while (high - low > 1) {
        const std::int64_t mid = low + (high - low) / 2;
        if (zone.OffsetAt(mid) * 100 != offset) {
          high = mid;
        } else {
          low = mid;
        }
      }
      return high * 100;
    }
    low = high;
  }
  return std::nullopt;
}

bool BeyondCalendar(std::int64_t civil) { return civil > ToHundredths(LastMoment()); }

}  // namespace

CivilMoment LocalMomentAt(LocalZone& zone, std::int64_t utc) {
  return FromHundredths(utc + OffsetAt(zone, utc));
}

std::int64_t InstantOfLocal(LocalZone& zone, const CivilMoment& moment) {
  const std::int64_t civil = ToHundredths(moment);
  // The offsets in force a day either side cover any one change.
  const std::int64_t before = OffsetAt(zone, civil - kDay);
  const std::int64_t after = OffsetAt(zone, civil + kDay);
  std::optional<std::int64_t> best;
  for (std::int64_t offset : {before, after}) {
    const std::int64_t t = civil - offset;
    if (OffsetAt(zone, t) == offset && (!best || t < *best)) best = t;
  }
  if (best) return *best;
  // In a skipped stretch: the first instant after it.
  std::optional<std::int64_t> change = FirstChange(zone, civil - kDay - before, civil + kDay);
  return change ? *change : civil - after;
}

std::vector<LocalWindow> NextLocalWindows(LocalZone& zone, const WaitPattern& pattern,
                                          std::int64_t from_utc, int count) {
  std::vector<LocalWindow> windows;
  std::int64_t r = from_utc;
  for (int step = 0; step < kMaxSteps && static_cast<int>(windows.size()) < count; ++step) {
    const std::int64_t offset = OffsetAt(zone, r);
    const std::int64_t civil = r + offset;
    if (BeyondCalendar(civil)) break;
    const std::optional<MatchWindow> w = NextWindow(pattern, FromHundredths(civil));
    if (!w) {
      // Nothing more on the wall clock from here; but a change soon that
      // sets the clock back shows the last stretch of it once more.
      const std::optional<std::int64_t> change = FirstChange(zone, r, r + 2 * kDay);
      if (!change) break;
      r = *change;
      continue;
    }
    const std::int64_t first_civil = ToHundredths(w->first);

    // Far away: go to two days before it at once. The zone changes skipped
    // meanwhile only touch wall-clock times that match nothing.
    if (first_civil - civil > 2 * kDay) {
      const std::int64_t guess = first_civil - OffsetAt(zone, first_civil - offset) - 2 * kDay;
      if (guess > r) {
        r = guess;
        continue;
      }
    }
    // The offset changes before the window begins: look again from there,
    // where the wall clock jumps forward (a skipped hour) or back (a repeat).
    if (std::optional<std::int64_t> change = FirstChange(zone, r, first_civil - offset)) {
      r = *change;
      continue;
    }

    LocalWindow window;
    window.first_utc = first_civil - offset;
    window.first = w->first;
    std::int64_t segment_offset = offset;
    CivilMoment last = w->last;
    bool reaches_end = w->reaches_end;
    std::int64_t segment_start = window.first_utc;
    // Changes are looked for up to the follow limit and no further, however
    // long the window lasts: one that runs to the end of the calendar must
    // not be walked hour by hour.
    const std::int64_t follow_end = window.first_utc + kFollowLimit;
    for (;;) {
      std::int64_t end = ToHundredths(last) - segment_offset;
      if (end > follow_end) end = follow_end;
      if (segment_start >= end) break;
      const std::optional<std::int64_t> change = FirstChange(zone, segment_start, end);
      if (!change) break;
      // Cut at the change; the window goes on when the wall clock after it
      // matches too.
      last = FromHundredths(*change - 1 + segment_offset);
      reaches_end = false;
      segment_offset = OffsetAt(zone, *change);
      const CivilMoment after = FromHundredths(*change + segment_offset);
      if (!MatchesAt(pattern, after)) break;
      last = MatchEnd(pattern, after, &reaches_end);
      segment_start = *change;
    }
    window.last = last;
    window.last_utc = ToHundredths(last) - segment_offset;
    window.reaches_end = reaches_end;
    window.began_earlier =
        window.first_utc == from_utc && MatchesAt(pattern, LocalMomentAt(zone, from_utc - 1));
    windows.push_back(window);
    if (reaches_end) break;
    r = window.last_utc + 1;
  }
  return windows;
}

std::vector<ZoneChange> ZoneChangesIn(LocalZone& zone, std::int64_t from_utc, std::int64_t to_utc) {
  std::vector<ZoneChange> changes;
  std::int64_t r = from_utc;
  while (std::optional<std::int64_t> change = FirstChange(zone, r, to_utc)) {
    changes.push_back({*change, OffsetAt(zone, r) / 100, OffsetAt(zone, *change) / 100});
    r = *change;
  }
  return changes;
}

}  // namespace mavik
