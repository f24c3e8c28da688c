#ifndef MAVIK_PATTERNS_LOCAL_WINDOWS_H_
#define MAVIK_PATTERNS_LOCAL_WINDOWS_H_

#include <cstdint>
#include <vector>

#include "patterns/civil_moment.h"
#include "patterns/wait_pattern.h"
#include "platform/local_zone.h"

namespace mavik {

/// A window of a pattern in real time, with the wall-clock stamps that the
/// waiter's clock shows at its first and last hundredth.
struct LocalWindow {
  std::int64_t first_utc = 0;  // hundredths since the epoch
  std::int64_t last_utc = 0;
  CivilMoment first;
  CivilMoment last;
  bool began_earlier = false;  // already matching before the start
  bool reaches_end = false;    // lasts to the end of the calendar
};

/// The wall-clock moment at a real instant (hundredths since the epoch).
CivilMoment LocalMomentAt(LocalZone& zone, std::int64_t utc_hundredths);
/// The first real instant whose wall clock shows the moment or a later one: a
/// moment in a skipped hour gives the end of the skip, a repeated one its
/// first showing.
std::int64_t InstantOfLocal(LocalZone& zone, const CivilMoment& moment);

/// Up to count windows of the pattern from the real instant on, in real-time
/// order. A wall-clock window inside a skipped hour never happens; one in a
/// repeated hour happens twice. Fewer when the pattern runs out of calendar.
std::vector<LocalWindow> NextLocalWindows(LocalZone& zone, const WaitPattern& pattern,
                                          std::int64_t from_utc, int count);

/// A change of the zone's offset: from at_utc on, the wall clock shows
/// offset_after where it showed offset_before (seconds east of UTC).
struct ZoneChange {
  std::int64_t at_utc = 0;  // hundredths since the epoch
  std::int64_t offset_before = 0;
  std::int64_t offset_after = 0;
};

/// The zone's changes in (from_utc, to_utc], in time order.
std::vector<ZoneChange> ZoneChangesIn(LocalZone& zone, std::int64_t from_utc, std::int64_t to_utc);

}  // namespace mavik

#endif  // MAVIK_PATTERNS_LOCAL_WINDOWS_H_
