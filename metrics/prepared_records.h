#ifndef MAVIK_METRICS_PREPARED_RECORDS_H_
#define MAVIK_METRICS_PREPARED_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "patterns/cron_schedule.h"
#include "patterns/wait_pattern.h"
#include "support/short_string.h"

namespace mavik {

/// What the metrics learn of one wait record as the scheduler prepared it.
struct PreparedFacts {
  bool malformed = false;      // fewer than 3 words: no windows
  bool follows_clock = false;  // its pattern changes with %now%: none to tell
  WaitPattern compiled;
  bool cron = false;  // a cron record: its runs are its schedule's
  CronSchedule schedule;
  ShortString identity;  // its name across reloads (support/record_identity.h)
};

/// The scheduler's wait records as the metrics read them, on the main loop's
/// thread only. The scheduler, which sits above the metrics, hands one in
/// when it starts them; it reads the records of the moment, so it still
/// holds after a reload.
class PreparedRecords {
 public:
  virtual ~PreparedRecords() = default;
  /// Record i + 1, or nothing while the records are not prepared that far.
  virtual std::optional<PreparedFacts> Record(std::size_t i) const = 0;
  /// Record k's run count, or nothing when it has no counter.
  virtual std::optional<std::int32_t> RunCount(std::int32_t k) const = 0;
};

/// Records that are never prepared, for metrics started without a scheduler.
inline const PreparedRecords& NoPreparedRecords() {
  class None final : public PreparedRecords {
   public:
    std::optional<PreparedFacts> Record(std::size_t) const override { return std::nullopt; }
    std::optional<std::int32_t> RunCount(std::int32_t) const override { return std::nullopt; }
  };
  static const None none;
  return none;
}

}  // namespace mavik

#endif  // MAVIK_METRICS_PREPARED_RECORDS_H_
