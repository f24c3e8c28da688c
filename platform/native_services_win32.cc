// The whole set of Win32 services.

#include <windows.h>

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
  // The system's own line end, as on DOS.
  s.line_end = "\r\n";
  return s;
}

bool StandardOutputDrawsUnicode() {
  // A console shows the drawing only in the UTF-8 code page.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0 &&
         GetConsoleOutputCP() == CP_UTF8;
}

}  // namespace mavik
