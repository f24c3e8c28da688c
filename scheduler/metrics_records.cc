/*
 * Answers the metrics from the live scheduler state, with an empty optional where no such record
 * or counter exists.
 */
#include "scheduler/metrics_records.h"

#include <cstring>

namespace mavik {

std::optional<PreparedFacts> MetricsRecords::Record(std::size_t i) const {
  if (i >= scheduler_.records.size()) return std::nullopt;
  const PreparedRecord& record = scheduler_.records[i];
  return PreparedFacts{record.malformed, record.follows_clock, record.compiled,
                       record.cron,      record.schedule,      record.identity};
}

// k counts from 1 but Record's i from 0: the record at i = 0 has its counter at k = 1.
std::optional<std::int32_t> MetricsRecords::RunCount(std::int32_t k) const {
  const std::uint8_t* counter = Get(scheduler_.run_counters, k);
  if (counter == nullptr) return std::nullopt;
  std::int32_t count = 0;
  std::memcpy(&count, counter, sizeof count);
  return count;
}

}  // namespace mavik
