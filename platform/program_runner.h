#ifndef MAVIK_PLATFORM_PROGRAM_RUNNER_H_
#define MAVIK_PLATFORM_PROGRAM_RUNNER_H_

#include <cstdint>
#include <string>

namespace mavik {

struct RunResult {
  int start_error = 0;          // 0, or the errno of the failed start or wait
  std::uint16_t exit_word = 0;  // low byte: exit code or signal; high byte: 0 normal, 1 signal
};

/// Once a stop has come, the commands still to finish (the one it was
/// passed to, the bye.command lines) have this long from it, altogether:
/// whatever still runs then is ended (SIGKILL to its process group, on
/// Windows its job), so that every stop is over within a supervisor's grace.
constexpr int kStopBoundMs = 5000;
/// A command that only starts once that time is up has this long of its own.
constexpr int kLateCommandMs = 1000;

/// The most commands a runner keeps started side by side, on every system.
constexpr int kMaxStartedRuns = 256;

/// Starts the command interpreter and waits for its end, or starts it to run
/// side by side with the waiter.
class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  /// Runs interpreter with the arguments "-c" and text. The child has the
  /// waiter's environment and standard streams, a process group of its own
  /// that holds the terminal while it runs (so Ctrl-C and Ctrl-\ reach it
  /// alone), and SIGINT and SIGQUIT at their defaults. With pass_stops, a
  /// stop signal that is pending or arrives meanwhile is passed on to the
  /// child's process group; the stop itself stays pending for the logic.
  /// Once a stop has come, with pass_stops or without, the wait is bounded
  /// (kStopBoundMs): a command ended at the bound gives the exit word of
  /// SIGKILL.
  virtual RunResult Run(const std::string& interpreter, const std::string& text,
                        bool pass_stops) = 0;
  /// Reaps children that ended without anybody waiting for them: those a
  /// process 1 (or a subreaper) adopts. Never blocks. The ends of runs
  /// started side by side are kept for TakeEnded.
  virtual void ReapAdopted() = 0;

  // Runs side by side: started without waiting, with standard input from
  // the null device, the waiter's standard output and error, a process group
  // (on Windows a job) of their own and never the terminal, so keys and
  // Ctrl-C stay the waiter's. A child's end wakes the wait between passes.

  /// How many runs may go side by side here; 0 where none can.
  virtual int MaxStarted() const = 0;
  /// Starts interpreter with "-c" and text: the run's id (> 0), or -errno
  /// when it could not start (the interpreter missing, no process left).
  virtual int Start(const std::string& interpreter, const std::string& text) = 0;
  /// The end of one started run that has ended, if any: true with its id
  /// and result. Never blocks.
  virtual bool TakeEnded(int& id, RunResult& result) = 0;
  /// Started runs whose end has not been taken.
  virtual int StartedCount() const = 0;
  /// Sends signal (0: SIGTERM, the plain request to end) to every started
  /// run's group (on Windows ends its job),
  /// then waits until all have ended: at most kStopBoundMs from the first
  /// stop (or from this call), after which whatever still runs is killed.
  /// Their ends are then there for TakeEnded.
  virtual void EndStarted(int signal) = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_PROGRAM_RUNNER_H_
