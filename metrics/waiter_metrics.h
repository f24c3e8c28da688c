#ifndef MAVIK_METRICS_WAITER_METRICS_H_
#define MAVIK_METRICS_WAITER_METRICS_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metrics/prepared_records.h"
#include "patterns/cron_schedule.h"
#include "patterns/local_windows.h"
#include "patterns/wait_pattern.h"
#include "platform/local_zone.h"
#include "program/metrics_sink.h"
#include "program/program.h"

namespace mavik {

// The figures a scrape reads. The main loop writes them, the server's
// threads read them, and neither waits for the other: every value is an
// atomic of its own, and the tables are laid out before the server starts
// (log files are added into slots made beforehand).

/// A value not known yet, or not to be told: no sample.
inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
/// Upper bounds of the run duration buckets, in seconds; +Inf follows.
inline constexpr std::array<double, 14> kDurationBuckets = {0.1, 0.25, 0.5, 1,   2.5, 5,    10,
                                                            30,  60,   120, 300, 600, 1800, 3600};
/// A log file that took no line for longer than this is unhealthy.
inline constexpr std::int64_t kLogStallMs = 10000;
inline constexpr int kLogFileSlots = 64;
/// The command label holds at most this many characters of the command as
/// written; a longer one is cut and ends in "...".
inline constexpr std::size_t kCommandLabelLength = 80;

struct RecordCells {
  // Labels, fixed before a scrape can see the cells. The record is its
  // identity (support/record_identity.h), which a reload keeps; the rest,
  // which move or change with an edit, are told once, in the record's info.
  std::string record;
  std::string position;  // its place in the list, from 1
  std::string pattern;   // as written, a reference unexpanded
  std::string action;    // the first word after the pattern
  std::string command;   // everything after the pattern, cut

  std::atomic<std::uint64_t> runs{0};
  std::atomic<std::uint64_t> failures{0};
  std::atomic<std::uint64_t> missed_windows{0};
  std::atomic<std::uint64_t> skipped_windows{0};  // side by side: found running
  std::atomic<double> running{0};                 // side by side: 1 while its run goes
  std::atomic<double> last_run{kNoValue};         // Unix seconds
  std::atomic<double> last_success{kNoValue};     // when the last run that did not fail started
  std::atomic<double> last_exit_code{kNoValue};
  std::atomic<double> next_window{kNoValue};  // Unix seconds, +Inf for never
  // Runs per bucket (not summed up), the last one above the last bound.
  std::array<std::atomic<std::uint64_t>, kDurationBuckets.size() + 1> duration_counts{};
  std::atomic<double> duration_sum{0};
};

/// Upper bounds of the fleet's claim latency buckets, in seconds; +Inf follows.
inline constexpr std::array<double, 11> kClaimBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                         0.1,   0.25,   0.5,   1,    2.5};

/// The fleet's figures; joined stays false without the fleet key.
struct FleetCells {
  std::atomic<bool> joined{false};
  std::atomic<bool> up{true};
  std::array<std::atomic<std::uint64_t>, 3> claims{};  // by FleetClaim
  std::array<std::atomic<std::uint64_t>, kClaimBuckets.size() + 1> latency_counts{};
  std::atomic<double> latency_sum{0};
};

struct LogFileCells {
  std::string file;  // label; "-" for standard output
  std::atomic<std::uint64_t> lines{0};
  std::atomic<std::uint64_t> write_failures{0};
  std::atomic<std::uint64_t> retries{0};
  // Since when (steady ms) no line got in: the first refusal or loss after
  // the last line written; -1 while lines get in.
  std::atomic<std::int64_t> failing_since{-1};
};

/// Milliseconds of a clock that never goes back.
using SteadyMs = std::function<std::int64_t()>;
std::int64_t RealSteadyMs();

/// The records as one layout laid them out.
using RecordTable = std::vector<std::unique_ptr<RecordCells>>;

class WaiterMetrics : public MetricsSink {
 public:
  /// Lays the records out as the store holds them at the end of start-up;
  /// learns how the scheduler prepared them from prepared.
  WaiterMetrics(Program& program, const PreparedRecords& prepared, LocalZone& zone,
                SteadyMs steady_ms = RealSteadyMs);

  void PassBegun() override;
  void RecordLooked(std::uint16_t k) override;
  void RecordRunStarted(std::uint16_t k) override;
  void CommandStarted() override;
  void CommandEnded(const RunResult& result) override;
  void CommandsRunning(int n) override;
  void RecordRunning(std::uint16_t k, bool running) override;
  void WindowSkipped(std::uint16_t k) override;
  void RecordRunEnded(std::uint16_t k, const RunResult& result) override;
  void LogRefused(std::string_view file) override;
  void LogWritten(std::string_view file) override;
  void LogLost(std::string_view file) override;
  void ShutdownBegun() override;
  void FleetJoined() override;
  void FleetClaimed(std::uint16_t k, FleetClaim claim, bool ran, double seconds) override;
  void FleetReachable(bool up, std::string_view problem) override;
  /// Lays the records out anew, as a reload left them; their runs are the
  /// counts the list shows. A record the reload kept (the same identity)
  /// keeps the rest of its figures too.
  void RecordsReplaced() override;

  /// From the server's thread, while a command holds the loop up: counts
  /// the windows that have closed since it started, so a scrape tells them
  /// as they pass. The wall clock is the one read when the command started,
  /// moved on by the steady clock (the program's clock is the main
  /// thread's alone). Bounded work per record.
  void CountPassedWindows();
  /// Grows at every change of a figure a scrape tells (not of the health,
  /// which is worked out when asked).
  std::uint64_t changes() const { return changes_.load(std::memory_order_acquire); }

  // What a scrape reads (any thread).
  const RecordTable& records() const { return *published_.load(std::memory_order_acquire); }
  int log_file_count() const { return log_file_count_.load(std::memory_order_acquire); }
  const LogFileCells& log_file(int i) const { return log_files_[static_cast<std::size_t>(i)]; }
  double start_time() const { return start_time_; }
  double command_running() const { return command_running_.load(std::memory_order_relaxed); }
  double heap_free() const { return heap_free_.load(std::memory_order_relaxed); }
  std::uint64_t passes() const { return passes_.load(std::memory_order_relaxed); }
  const FleetCells& fleet() const { return fleet_; }
  /// Empty while the waiter is healthy, else the reason in one line.
  std::string HealthProblem() const;
  /// A command that runs longer than this is unhealthy; 0: never.
  std::int64_t command_health_ms() const { return command_health_ms_; }

 private:
  // The loop's own view of a record's windows, never read by a scrape.
  struct Tracking {
    bool prepared = false;
    bool predictable = false;
    WaitPattern pattern;
    bool cron = false;
    CronSchedule schedule;
    std::optional<LocalWindow> pending;  // the first window no look has seen yet
    std::int64_t pending_first_civil = 0;
    std::int64_t run_started_ms = 0;  // the start of its last run
  };

  std::optional<std::int64_t> NowUtc();
  void CountEnd(std::uint16_t k, const RunResult& result, std::int64_t started_ms);
  void LayRecords();
  RecordTable& table() { return *tables_.back(); }
  void Prepare(std::size_t i);
  void FetchFrom(std::size_t i, std::int64_t from_utc);
  // Takes the record's windows up to now: those that closed are missed,
  // and with looked the one open now is seen.
  void Advance(std::size_t i, std::int64_t now_civil, bool looked);
  LogFileCells* FileCells(std::string_view file);
  void Changed() { changes_.fetch_add(1, std::memory_order_acq_rel); }
  // The reasons for /healthz to say 503, each empty while it does not hold.
  std::string LogFileProblem(std::int64_t now_ms) const;
  std::string CommandProblem(std::int64_t now_ms) const;

  Program& program_;
  const PreparedRecords& prepared_;
  LocalZone& zone_;
  SteadyMs steady_ms_;
  // Every layout stays until the end, since a scrape may still be reading
  // one that a reload has replaced; the last is the loop's.
  std::vector<std::unique_ptr<RecordTable>> tables_;
  std::atomic<const RecordTable*> published_{nullptr};
  // The windows are followed by the loop at its looks and by the server's
  // thread between them; each holds this only for its bounded step.
  std::mutex tracking_mutex_;
  std::vector<Tracking> tracking_;
  std::unique_ptr<LogFileCells[]> log_files_;
  std::atomic<int> log_file_count_{0};
  double start_time_ = kNoValue;
  std::atomic<double> command_running_{0};
  std::atomic<double> heap_free_{0};
  std::atomic<std::uint64_t> passes_{0};
  FleetCells fleet_;
  std::atomic<bool> shutting_down_{false};
  std::atomic<std::uint64_t> changes_{0};
  // The record whose command runs, 0 for another command; and since when
  // (steady ms, -1 while none runs; a health check reads it).
  std::uint16_t running_record_ = 0;
  std::atomic<std::int64_t> command_started_ms_{-1};
  std::atomic<std::int64_t> command_started_civil_{0};  // the wall clock then, hundredths
  std::int64_t command_health_ms_ = 0;
};

}  // namespace mavik

#endif  // MAVIK_METRICS_WAITER_METRICS_H_
