#ifndef MAVIK_SCHEDULER_METRICS_RECORDS_H_
#define MAVIK_SCHEDULER_METRICS_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "metrics/prepared_records.h"
#include "scheduler/scheduler_state.h"

namespace mavik {

/// The scheduler's records as the metrics read them: whatever the state
/// holds at the moment, so one view serves from the start through reloads.
class MetricsRecords final : public PreparedRecords {
 public:
  explicit MetricsRecords(const SchedulerState& scheduler) : scheduler_(scheduler) {}
  std::optional<PreparedFacts> Record(std::size_t i) const override;
  std::optional<std::int32_t> RunCount(std::int32_t k) const override;

 private:
  const SchedulerState& scheduler_;
};

}  // namespace mavik

#endif  // MAVIK_SCHEDULER_METRICS_RECORDS_H_
