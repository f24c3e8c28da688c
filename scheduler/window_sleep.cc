#include "scheduler/window_sleep.h"

#include <cstdint>
#include <optional>

#include "patterns/civil_moment.h"
#include "patterns/next_window.h"
#include "patterns/wait_pattern.h"
#include "platform/clock.h"
#include "program/console.h"
#include "support/stamp.h"

namespace mavik {

namespace {

constexpr std::int64_t kMsPerMinute = 60000;

}  // namespace

void SleepToNextWindow(Program& program) {
  const SchedulerState& scheduler = program.scheduler;
  if (scheduler.patterns_follow_clock) return;
  Clock& clock = program.platform.clock;
  for (;;) {
    DateReading date;
    TimeReading time;
    ReadMoment(clock, date, time);
    const CivilMoment moment = MomentOf(date, time);
    // The search knows the calendar the stamp's four year places hold; any
    // other clock reading is left to the plain cadence.
    if (!IsValidMoment(moment)) return;
    const std::int64_t now = ToHundredths(moment) * 10 + time.millisecond % 10;
    // A clock that was set, or summer time that begins or ends, is seen at
    // the next minute at the latest: such a change only ever lands on one.
    std::int64_t until = now - ((now % kMsPerMinute) + kMsPerMinute) % kMsPerMinute + kMsPerMinute;
    for (const PreparedRecord& record : scheduler.records) {
      if (record.malformed) continue;
      if (MatchesAt(record.compiled, moment)) return;  // a window is open
      const std::optional<CivilMoment> start = NextMatchStart(record.compiled, moment);
      if (!start) continue;
      const std::int64_t at = ToHundredths(*start) * 10;
      if (at <= now) return;  // as good as open: never a sleep of nothing
      if (at < until) until = at;
    }
    if (WaitForInput(program, static_cast<int>(until - now))) return;
  }
}

}  // namespace mavik
