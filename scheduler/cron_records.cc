#include "scheduler/cron_records.h"

#include "logging/log_fan_out.h"
#include "patterns/civil_moment.h"
#include "patterns/cron_schedule.h"
#include "platform/clock.h"
#include "program/console.h"
#include "scheduler/wait_records.h"
#include "support/stamp.h"

namespace mavik {

namespace {

constexpr std::int64_t kHundredthsPerMinute = 6000;
constexpr std::int64_t kNsPerMinute = 60000000000;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b != 0 && (a < 0) != (b < 0)) --q;
  return q;
}

}  // namespace

void PrepareCronRecord(PreparedRecord& record, const ShortString& text) {
  const CronRecord read = ParseCronRecord(text);
  record.cron = true;
  // Its fields are read here, once: they do not follow the clock.
  record.follows_clock = false;
  record.malformed = !read.ok;
  record.command_word = read.ok ? read.command_word : 6;
  record.cron_fields = read.fields;
  record.pattern = read.fields;
  record.schedule = read.schedule;
  record.progress = CronProgress{};
}

void WarnBadCronRecord(Program& program, const ShortString& text) {
  const CronRecord read = ParseCronRecord(text);
  if (read.ok) return;
  ReportWriteLine(program,
                  (ShortString("Warning: ") + read.problem + " in cron-script event\a").view(),
                  LineKind::kWarning);
  LogToAll(program, "! cron-event");
}

namespace {

// One look at the reading: whether the record runs, its progress moved on.
bool Look(const CronSchedule& schedule, CronProgress& progress, const CivilMoment& moment,
          const TimeReading& time) {
  // Beyond the stamp's calendar no minute is one of a schedule's.
  if (!IsValidMoment(moment)) return false;
  const std::int64_t wall = FloorDiv(ToHundredths(moment), kHundredthsPerMinute);
  const std::int64_t real = FloorDiv(time.instant_ns, kNsPerMinute);
  return CronRunsNow(schedule, progress, wall, real);
}

}  // namespace

bool CronRecordDue(PreparedRecord& record, const CivilMoment& moment, const TimeReading& time) {
  if (record.malformed) return false;
  CronProgress progress = record.progress;
  if (Look(record.schedule, progress, moment, time)) return true;
  record.progress = progress;
  return false;
}

bool ScanCronRecord(Program& program, SchedulerState& scheduler, std::uint16_t k) {
  PreparedRecord& record = scheduler.records[k - 1u];
  if (record.malformed) return false;
  DateReading date;
  TimeReading time;
  ReadMoment(*program.platform.clock, date, time);
  const CivilMoment moment = MomentOf(date, time);
  if (!Look(record.schedule, record.progress, moment, time)) return false;
  // In a fleet, a cron record's window is its minute.
  if (!FleetLetsRun(program, scheduler, k, ShortString(R"(??-???-????, ??:??)"), StampOf(moment))) {
    return false;
  }
  const ShortString fields = record.cron_fields;
  FireWaitRecord(program, scheduler, k, fields, StampOf(moment));
  return true;
}

CronLooks TakeCronLooks(const std::vector<PreparedRecord>& records) {
  CronLooks looks;
  for (const PreparedRecord& record : records) {
    if (record.cron && record.progress.seen) looks.emplace_back(record.identity, record.progress);
  }
  return looks;
}

void GiveCronLooks(const CronLooks& looks, std::vector<PreparedRecord>& records) {
  for (PreparedRecord& record : records) {
    if (!record.cron) continue;
    for (const auto& [identity, progress] : looks) {
      if (identity == record.identity) record.progress = progress;
    }
  }
}

}  // namespace mavik
