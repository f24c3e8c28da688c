// Mavik: a foreground event waiter. No arguments are read; the configuration
// is found by the program's own name.

#include "platform/heap_arena.h"
#include "platform/posix.h"
#include "scheduler/driver.h"

int main(int /*argc*/, char** argv) {
  using namespace mavik;
  auto clock = MakePosixClock();
  auto program_path = MakePosixProgramPath(argv[0]);
  auto environment = MakePosixEnvironment();
  ArenaHeap heap;
  auto text_files = MakePosixTextFiles();
  auto untyped_files = MakePosixUntypedFiles();
  auto log_files = MakePosixLogFiles();
  auto runner = MakePosixProgramRunner();
  auto terminal = MakePosixTerminal();
  auto end = MakePosixProgramEnd();
  Platform platform{*clock,         *program_path, *environment, heap,      *text_files,
                    *untyped_files, *log_files,    *runner,      *terminal, *end};
  RunMavik(platform);
}
