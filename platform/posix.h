#ifndef MAVIK_PLATFORM_POSIX_H_
#define MAVIK_PLATFORM_POSIX_H_

#include <memory>

#include "platform/clock.h"
#include "platform/config_watch.h"
#include "platform/environment.h"
#include "platform/local_zone.h"
#include "platform/log_files.h"
#include "platform/program_end.h"
#include "platform/program_path.h"
#include "platform/program_runner.h"
#include "platform/read_files.h"
#include "platform/terminal.h"

namespace mavik {

// The POSIX implementations that main() puts into the Platform.

std::unique_ptr<Clock> MakePosixClock();
/// argv0 as the program was started.
std::unique_ptr<ProgramPath> MakePosixProgramPath(const char* argv0);
std::unique_ptr<Environment> MakePosixEnvironment();
std::unique_ptr<ReadFiles> MakePosixReadFiles();
std::unique_ptr<LogFiles> MakePosixLogFiles();
std::unique_ptr<ProgramRunner> MakePosixProgramRunner();
/// The terminal asks end whether a stop is pending, to cut a pause short.
std::unique_ptr<Terminal> MakePosixTerminal(ProgramEnd& end);
std::unique_ptr<ProgramEnd> MakePosixProgramEnd();
std::unique_ptr<LocalZone> MakePosixLocalZone();
std::unique_ptr<ConfigWatch> MakePosixConfigWatch();

}  // namespace mavik

#endif  // MAVIK_PLATFORM_POSIX_H_
