/*
 * Builds the services one by one, end and then waits first, because later makers take references
 * to them.
 */
#include "platform/services.h"

#include <memory>

#include "platform/heap_arena.h"

namespace mavik {

Services MakeNativeServices(const char* argv0) {
  Services s;
  s.end = MakeNativeProgramEnd();
  s.waits = MakeNativeWaitSet(*s.end);
  s.clock = MakeNativeClock();
  s.program_path = NativeProgramPath(argv0);
  s.environment = MakeNativeEnvironment();
  s.heap = std::make_unique<ArenaHeap>();
  s.read_files = MakeNativeReadFiles(*s.end);
  s.log_files = MakeNativeLogFiles();
  s.runner = MakeNativeProgramRunner(*s.end, *s.waits);
  s.terminal = MakeNativeTerminal(*s.end, *s.waits);
  s.config_watch = MakeNativeConfigWatch(*s.waits);
  s.supervisor = MakeNativeSupervisorNotify();
  s.line_end = NativeLineEnd();
  // Those references outlive the return: the unique_ptrs change hands, but the objects they own
  // stay where they are.
  return s;
}

}  // namespace mavik
