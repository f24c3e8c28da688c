#ifndef MAVIK_PLATFORM_POSIX_PLATFORM_H_
#define MAVIK_PLATFORM_POSIX_PLATFORM_H_

#include <memory>

#include "platform/heap_arena.h"
#include "platform/platform.h"

namespace mavik {

/// Every POSIX service, owned in one place, for main() and the small tools
/// the tests run. A tool may bring its own clock; it must outlive this.
class PosixPlatform {
 public:
  explicit PosixPlatform(const char* argv0, Clock* clock = nullptr);
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  Platform& platform() { return platform_; }

 private:
  std::unique_ptr<Clock> own_clock_;
  std::unique_ptr<ProgramPath> program_path_;
  std::unique_ptr<Environment> environment_;
  ArenaHeap heap_;
  std::unique_ptr<ReadFiles> read_files_;
  std::unique_ptr<LogFiles> log_files_;
  std::unique_ptr<ProgramRunner> runner_;
  std::unique_ptr<ProgramEnd> end_;  // before the terminal, which asks it
  std::unique_ptr<Terminal> terminal_;
  std::unique_ptr<ConfigWatch> config_watch_;
  Platform platform_;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_POSIX_PLATFORM_H_
