#include "platform/posix_platform.h"

#include "platform/posix.h"

namespace mavik {

PosixPlatform::PosixPlatform(const char* argv0, Clock* clock)
    : own_clock_(clock == nullptr ? MakePosixClock() : nullptr),
      program_path_(MakePosixProgramPath(argv0)),
      environment_(MakePosixEnvironment()),
      read_files_(MakePosixReadFiles()),
      log_files_(MakePosixLogFiles()),
      runner_(MakePosixProgramRunner()),
      end_(MakePosixProgramEnd()),
      terminal_(MakePosixTerminal(*end_)),
      config_watch_(MakePosixConfigWatch()),
      platform_{clock == nullptr ? *own_clock_ : *clock,
                *program_path_,
                *environment_,
                heap_,
                *read_files_,
                *log_files_,
                *runner_,
                *terminal_,
                *end_} {
  platform_.config_watch = config_watch_.get();
}

}  // namespace mavik
