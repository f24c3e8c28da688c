#ifndef MAVIK_PLATFORM_PLATFORM_H_
#define MAVIK_PLATFORM_PLATFORM_H_

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/heap.h"
#include "platform/log_files.h"
#include "platform/program_end.h"
#include "platform/program_path.h"
#include "platform/program_runner.h"
#include "platform/terminal.h"
#include "platform/text_files.h"
#include "platform/untyped_files.h"

namespace mavik {

/// The one place through which the logic reaches the operating system.
/// main() fills it with the POSIX implementations, tests with fakes.
struct Platform {
  Clock& clock;
  ProgramPath& program_path;
  Environment& environment;
  Heap& heap;
  TextFiles& text_files;
  UntypedFiles& untyped_files;
  LogFiles& log_files;
  ProgramRunner& runner;
  Terminal& terminal;
  ProgramEnd& end;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_PLATFORM_H_
