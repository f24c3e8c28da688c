#ifndef MAVIK_SCHEDULER_CRON_RECORDS_H_
#define MAVIK_SCHEDULER_CRON_RECORDS_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "patterns/civil_moment.h"
#include "patterns/cron_runs.h"
#include "platform/clock.h"
#include "program/program.h"
#include "scheduler/scheduler_state.h"
#include "support/short_string.h"

namespace mavik {

/// Reads a cron record's schedule from its text at preparation.
void PrepareCronRecord(PreparedRecord& record, const ShortString& text);
/// The warning for a cron record whose schedule crontab would refuse.
void WarnBadCronRecord(Program& program, const ShortString& text);
/// One look at the clock for cron record k: runs its action once in each
/// of its minutes (summer time and settings of the clock as CronRunsNow
/// tells), with the same lines and count as a wait record's. True when it
/// ran.
bool ScanCronRecord(Program& program, SchedulerState& scheduler, std::uint16_t k);

/// A look at the reading while the waiter sleeps: true when a pass now
/// would run the cron record, which is left to that pass; else the look
/// counts as that pass's would (a minute seen, a clock seen set back).
bool CronRecordDue(PreparedRecord& record, const CivilMoment& moment, const TimeReading& time);

/// What the cron records have looked at, by identity, so that a reload
/// does not run a record twice in one minute.
using CronLooks = std::vector<std::pair<ShortString, CronProgress>>;
CronLooks TakeCronLooks(const std::vector<PreparedRecord>& records);
void GiveCronLooks(const CronLooks& looks, std::vector<PreparedRecord>& records);

}  // namespace mavik

#endif  // MAVIK_SCHEDULER_CRON_RECORDS_H_
