#ifndef MAVIK_MAVIK_CONFIG_CRON_RECORDS_H_
#define MAVIK_MAVIK_CONFIG_CRON_RECORDS_H_

// The cron records for check, next and plan, read with the waiter's one
// crontab reader and told with its one search for their runs.

#include <cstdint>
#include <string>
#include <vector>

#include "mavik_config/next.h"
#include "mavik_config/plan.h"
#include "mavik_config/waiter_reading.h"
#include "platform/local_zone.h"
#include "program/program.h"

namespace mavik {

/// What check says of cron entry n: a message (an error when the record
/// never runs), and the command word to look for, if it is one.
struct CronFinding {
  std::int32_t n = 0;
  bool error = false;
  std::string message;
  std::string command;
};
std::vector<CronFinding> CronFindings(Program& program);

/// The cron entries as the readers told them, in store order.
std::vector<const EntryFrom*> CronSources(const ReadingRecord& record);
/// Cron entry k as next tells it, numbered after the wait records, without
/// its runs (sources: CronSources).
RecordForecast DescribeCronRecord(Program& program, const ReadingRecord& record,
                                  const std::vector<const EntryFrom*>& sources, std::int32_t k);
/// Up to count runs of a described, well-formed cron record from the instant on.
std::vector<LocalWindow> CronRecordRuns(LocalZone& zone, const RecordForecast& forecast,
                                        std::int64_t from_utc, int count);

/// The forecasts of the cron records, after the wait records' in report.
void ForecastCronRecords(Program& program, const ReadingRecord& record, LocalZone& zone,
                         std::int64_t from_utc, int count, NextReport& report);

/// The lane of a cron record over the span: its runs, or bands of them.
void GatherCronLane(LocalZone& zone, const RecordForecast& forecast, const PlanSpan& span,
                    PlanLane& lane);

}  // namespace mavik

#endif  // MAVIK_MAVIK_CONFIG_CRON_RECORDS_H_
