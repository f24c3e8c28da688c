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

/// Starts the command interpreter and waits for its end.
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
  /// process 1 (or a subreaper) adopts. Never blocks.
  virtual void ReapAdopted() = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_PROGRAM_RUNNER_H_
