#include "platform/posix_platform.h"

#include "platform/posix.h"

namespace mavik {

PosixPlatform::PosixPlatform(const char* argv0, Clock* clock)
    : own_clock_(clock == nullptr ? MakePosixClock() : nullptr),
      program_path_(MakePosixProgramPath(argv0)),
      environment_(MakePosixEnvironment()),
      text_files_(MakePosixTextFiles()),
      untyped_files_(MakePosixUntypedFiles()),
      log_files_(MakePosixLogFiles()),
      runner_(MakePosixProgramRunner()),
      terminal_(MakePosixTerminal()),
      end_(MakePosixProgramEnd()),
      platform_{clock == nullptr ? *own_clock_ : *clock,
                *program_path_,
                *environment_,
                heap_,
                *text_files_,
                *untyped_files_,
                *log_files_,
                *runner_,
                *terminal_,
                *end_} {}

}  // namespace mavik
