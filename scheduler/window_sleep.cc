#include "scheduler/window_sleep.h"

#include <cstdint>
#include <limits>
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
constexpr std::int64_t kShortSleepMs = 1000;
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

}  // namespace

void SleepToNextWindow(Program& program) {
  SchedulerState& scheduler = program.scheduler;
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
    // Inside a window (ten times a second) this is all there is to do.
    for (const PreparedRecord& record : scheduler.records) {
      if (!record.malformed && MatchesAt(record.compiled, moment)) return;
    }
    const std::int64_t here = ToHundredths(moment);
    bool for_window = false;
    for (PreparedRecord& record : scheduler.records) {
      if (record.malformed) continue;
      if (!record.searched || here < record.searched_from || here >= record.next_start) {
        const std::optional<CivilMoment> start = NextMatchStart(record.compiled, moment);
        record.searched = true;
        record.searched_from = here;
        record.next_start = start ? ToHundredths(*start) : kNever;
      }
      if (record.next_start == kNever) continue;
      const std::int64_t at = record.next_start * 10;
      if (at <= now) return;  // as good as open: never a sleep of nothing
      // A window on the minute is still a window to be on time for.
      if (at <= until) {
        until = at;
        for_window = true;
      }
    }
    std::int64_t wait = until - now;
    // A long sleep may end late by a thousandth or so of its length on some
    // machines; one that aims at a window ends a little early instead, and
    // the short rest is slept again here.
    if (for_window && wait > kShortSleepMs) wait -= wait / 64;
    if (WaitForInput(program, static_cast<int>(wait))) return;
    // Orphans that ended meanwhile are not left as zombies for longer than
    // a minute, however far off the next pass is.
    program.platform.runner.ReapAdopted();
  }
}

}  // namespace mavik
