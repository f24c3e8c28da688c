#ifndef MAVIK_PLATFORM_POSIX_H_
#define MAVIK_PLATFORM_POSIX_H_

#include <memory>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/log_files.h"
#include "platform/program_end.h"
#include "platform/program_path.h"
#include "platform/program_runner.h"
#include "platform/terminal.h"
#include "platform/text_files.h"
#include "platform/untyped_files.h"

namespace mavik {

// The POSIX implementations that main() puts into the Platform.

std::unique_ptr<Clock> MakePosixClock();
/// argv0 as the program was started.
std::unique_ptr<ProgramPath> MakePosixProgramPath(const char* argv0);
std::unique_ptr<Environment> MakePosixEnvironment();
std::unique_ptr<TextFiles> MakePosixTextFiles();
std::unique_ptr<UntypedFiles> MakePosixUntypedFiles();
std::unique_ptr<LogFiles> MakePosixLogFiles();
std::unique_ptr<ProgramRunner> MakePosixProgramRunner();
std::unique_ptr<Terminal> MakePosixTerminal();
std::unique_ptr<ProgramEnd> MakePosixProgramEnd();

/// True once SIGINT, SIGTERM or SIGHUP has arrived (set by the handlers that
/// the POSIX ProgramEnd installs); pauses end early on it.
bool PosixStopRequested();

}  // namespace mavik

#endif  // MAVIK_PLATFORM_POSIX_H_
