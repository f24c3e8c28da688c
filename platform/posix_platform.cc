/*
 * Builds the POSIX services and lends out pointers to them through one Platform view, valid only
 * while this owner lives.
 */
#include "platform/posix_platform.h"

#include "platform/posix.h"

namespace mavik {

// Members are built in the header's order, so end_ exists before terminal_ takes a reference to
// it. With a caller's clock, own_clock_ stays null.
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
      platform_{clock == nullptr ? own_clock_.get() : clock,
                program_path_.get(),
                environment_.get(),
                &heap_,
                read_files_.get(),
                log_files_.get(),
                runner_.get(),
                terminal_.get(),
                end_.get()} {
  // Set by name, since line_end comes before it in Platform and keeps its default this way.
  platform_.config_watch = config_watch_.get();
}

}  // namespace mavik
