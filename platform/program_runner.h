#ifndef MAVIK_PLATFORM_PROGRAM_RUNNER_H_
#define MAVIK_PLATFORM_PROGRAM_RUNNER_H_

#include <cstdint>
#include <string>

namespace mavik {

struct RunResult {
  int start_error = 0;          // 0, or the errno of the failed start
  std::uint16_t exit_word = 0;  // low byte: exit code or signal; high byte: 0 normal, 1 signal
};

/// Starts the command interpreter and waits for its end.
class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  /// Runs interpreter with the arguments "-c" and text. The child has the
  /// waiter's environment and standard streams, and SIGINT and SIGQUIT at
  /// their defaults while the waiter ignores them.
  virtual RunResult Run(const std::string& interpreter, const std::string& text) = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_PROGRAM_RUNNER_H_
