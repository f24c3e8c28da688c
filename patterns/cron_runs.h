#ifndef MAVIK_PATTERNS_CRON_RUNS_H_
#define MAVIK_PATTERNS_CRON_RUNS_H_

#include <cstdint>
#include <vector>

#include "patterns/cron_schedule.h"
#include "patterns/local_windows.h"
#include "platform/local_zone.h"

namespace mavik {

/// What a cron record has seen of the clock, look by look.
struct CronProgress {
  bool seen = false;
  std::int64_t wall_minute = 0;  // at the last look, in wall-clock minutes
  std::int64_t real_minute = 0;  // and in real minutes since the epoch
  // The latest wall-clock minute shown since the clock was last set back: a
  // wall clock that summer time's end turns back shows these again.
  std::int64_t shown_until = 0;
};

/// One look at the clock, in the wall-clock and the real minute of the same
/// reading: true when the record runs now. It runs once in each matching
/// minute, at the first look in it. When summer time begins, a record at a
/// fixed time that falls in the skipped stretch runs at the first look
/// after it; when it ends, a record at a fixed time runs in the repeated
/// stretch only once. A minute or hour field that begins with '*' runs by
/// the wall clock throughout. A clock set back lives through its minutes
/// again; one set forward skips what it passes over.
bool CronRunsNow(const CronSchedule& schedule, CronProgress& progress, std::int64_t wall_minute,
                 std::int64_t real_minute);

/// Up to count runs of the schedule from the real instant on (hundredths
/// since the epoch), as a waiter that looks at least once a minute makes
/// them: each a window from the first look at which it runs to the end of
/// that minute, in real-time order.
/// With until_utc, only runs that begin before it.
std::vector<LocalWindow> NextCronRuns(LocalZone& zone, const CronSchedule& schedule,
                                      std::int64_t from_utc, int count,
                                      std::int64_t until_utc = INT64_MAX);

}  // namespace mavik

#endif  // MAVIK_PATTERNS_CRON_RUNS_H_
