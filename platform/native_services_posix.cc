// The whole set of POSIX services.

#include <unistd.h>

#include <memory>

#include "platform/heap_arena.h"
#include "platform/services.h"

namespace mavik {

Services MakeNativeServices(const char* argv0) {
  Services s;
  s.end = MakeNativeProgramEnd();
  s.clock = MakeNativeClock();
  s.program_path = NativeProgramPath(argv0);
  s.environment = MakeNativeEnvironment();
  s.heap = std::make_unique<ArenaHeap>();
  s.read_files = MakeNativeReadFiles(*s.end);
  s.log_files = MakeNativeLogFiles();
  s.runner = MakeNativeProgramRunner(*s.end);
  s.terminal = MakeNativeTerminal(*s.end);
  s.config_watch = MakeNativeConfigWatch();
  return s;
}

bool StandardOutputDrawsUnicode() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace mavik
