#ifndef MAVIK_PLATFORM_WIN32_PLATFORM_H_
#define MAVIK_PLATFORM_WIN32_PLATFORM_H_

#include <memory>

#include "platform/heap_arena.h"
#include "platform/platform.h"

namespace mavik {

/// Every Win32 service, owned in one place, for main(). A caller may bring
/// its own clock; it must outlive this.
class Win32Platform {
 public:
  explicit Win32Platform(Clock* clock = nullptr);
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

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

#endif  // MAVIK_PLATFORM_WIN32_PLATFORM_H_
