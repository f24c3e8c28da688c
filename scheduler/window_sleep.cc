#include "scheduler/window_sleep.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "patterns/civil_moment.h"
#include "patterns/next_window.h"
#include "patterns/wait_pattern.h"
#include "platform/clock.h"
#include "program/console.h"
#include "program/supervisor.h"
#include "scheduler/cron_records.h"
#include "scheduler/parallel_runs.h"
#include "support/stamp.h"

namespace mavik {

namespace {

constexpr std::int64_t kMsPerMinute = 60000;
constexpr std::int64_t kNsPerMs = 1000000;
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// What systemctl status shows while the loop sleeps.
void TellNextWindow(Program& program, std::int64_t earliest) {
  if (earliest == kNever) {
    TellStatus(program, "Waiting: no record has a window ahead");
    return;
  }
  const ShortString stamp = StampOf(FromHundredths(earliest));
  const std::string_view text = stamp.view();
  TellStatus(program, "Waiting for the next window at " +
                          std::string(text.substr(text.find_first_not_of(' '))));
}

}  // namespace

void SleepToNextWindow(Program& program, SchedulerState& scheduler) {
  if (scheduler.patterns_follow_clock) return;
  Clock& clock = *program.platform.clock;
  for (;;) {
    DateReading date;
    TimeReading time;
    ReadMoment(clock, date, time);
    const CivilMoment moment = MomentOf(date, time);
    // The search knows the calendar the stamp's four year places hold; any
    // other clock reading is left to the plain cadence.
    if (!IsValidMoment(moment)) return;
    const std::int64_t now = ToHundredths(moment) * 10 + time.millisecond % 10;
    // Summer time that begins or ends is seen at the next minute at the
    // latest: such a change only ever lands on one. A clock that is set
    // wakes the sleep itself.
    std::int64_t until = now - ((now % kMsPerMinute) + kMsPerMinute) % kMsPerMinute + kMsPerMinute;
    // Inside a window (ten times a second) this is all there is to do.
    for (PreparedRecord& record : scheduler.records) {
      if (record.cron ? CronRecordDue(record, moment, time)
                      : !record.malformed && MatchesAt(record.compiled, moment)) {
        return;
      }
    }
    const std::int64_t here = ToHundredths(moment);
    std::int64_t earliest = kNever;
    for (PreparedRecord& record : scheduler.records) {
      // A cron record's minutes begin where the sleep ends at the latest,
      // and one that has come is seen above.
      if (record.malformed || record.cron) continue;
      // A clock set back lives through the time again: search anew.
      if (!record.searched || here < record.searched_from || here >= record.next_start) {
        const std::optional<CivilMoment> start = NextMatchStart(record.compiled, moment);
        record.searched = true;
        record.searched_from = here;
        record.next_start = start ? ToHundredths(*start) : kNever;
      }
      if (record.next_start == kNever) continue;
      if (record.next_start < earliest) earliest = record.next_start;
      const std::int64_t at = record.next_start * 10;
      if (at <= now) return;  // as good as open: never a sleep of nothing
      if (at < until) until = at;
    }
    // The local time of the reading to the nanosecond, and so the moment on
    // the wall clock at which the local time reads until.
    const std::int64_t local_ns = now * kNsPerMs + time.nanosecond % kNsPerMs;
    const std::int64_t wake_at = time.instant_ns + (until * kNsPerMs - local_ns);
    TellNextWindow(program, earliest);
    // No record matches now: the sleep breaks every record's window, as a
    // pass in which none matched would.
    ++scheduler.passes;
    if (WaitUntil(program, wake_at) == WakeReason::kInput) return;
    // Woken by the time, a setting of the clock or a child's end: orphans
    // that ended are not left as zombies, and the plan starts again from
    // what the clock reads now; a command side by side that ended is
    // logged at once.
    ReapChildren(program, scheduler);
  }
}

}  // namespace mavik
