#ifndef MAVIK_PROGRAM_METRICS_SINK_H_
#define MAVIK_PROGRAM_METRICS_SINK_H_

#include <cstdint>
#include <string_view>

#include "platform/program_runner.h"

namespace mavik {

/// What a fleet member's claim of a window came to.
enum class FleetClaim { kWon, kElsewhere, kUnreachable };

/// What the waiter tells its metrics as it goes, one call per event. The
/// calls come from the main loop and must never wait: a scrape reads what
/// they leave behind on its own threads. This default does nothing, which
/// is all a waiter without a metrics key has.
class MetricsSink {
 public:
  virtual ~MetricsSink() = default;
  /// A pass over the wait records begins.
  virtual void PassBegun() {}
  /// Record k is about to be compared with the moment.
  virtual void RecordLooked(std::uint16_t /*k*/) {}
  /// Record k's command is about to run (its run counter has just grown).
  virtual void RecordRunStarted(std::uint16_t /*k*/) {}
  /// A command starts, and has ended with result.
  virtual void CommandStarted() {}
  virtual void CommandEnded(const RunResult& /*result*/) {}
  /// Side by side: so many commands run now; record k's run is going or
  /// not; a window of record k found it running (or every place taken)
  /// and started nothing.
  virtual void CommandsRunning(int /*n*/) {}
  virtual void RecordRunning(std::uint16_t /*k*/, bool /*running*/) {}
  virtual void WindowSkipped(std::uint16_t /*k*/) {}
  /// Side by side: the run of the record now at k ended with result.
  virtual void RecordRunEnded(std::uint16_t /*k*/, const RunResult& /*result*/) {}
  /// A log file refused an open (another attempt may follow), took a
  /// line, or lost one. The empty name is standard output.
  virtual void LogRefused(std::string_view /*file*/) {}
  virtual void LogWritten(std::string_view /*file*/) {}
  virtual void LogLost(std::string_view /*file*/) {}
  /// A reload replaced the wait records (and their run counters).
  virtual void RecordsReplaced() {}
  /// The waiter has joined a fleet (at the end of start-up).
  virtual void FleetJoined() {}
  /// Record k's window was claimed in the fleet's store, which took seconds;
  /// ran tells whether this member runs it.
  virtual void FleetClaimed(std::uint16_t /*k*/, FleetClaim /*claim*/, bool /*ran*/,
                            double /*seconds*/) {}
  /// The fleet's store answers again, or no longer (problem says why).
  virtual void FleetReachable(bool /*up*/, std::string_view /*problem*/) {}
  /// The shutdown sequence begins, and has ended (the last call).
  virtual void ShutdownBegun() {}
  virtual void ShutdownEnded() {}
};

/// The sink of a waiter without metrics.
inline MetricsSink& NoMetrics() {
  static MetricsSink none;
  return none;
}

}  // namespace mavik

#endif  // MAVIK_PROGRAM_METRICS_SINK_H_
