#ifndef MAVIK_COMMANDS_STARTED_COMMAND_H_
#define MAVIK_COMMANDS_STARTED_COMMAND_H_

#include "program/program.h"
#include "support/short_string.h"

namespace mavik {

/// Starts command with parameters through COMSPEC side by side with the
/// waiter, which keeps the keyboard. Its command line is logged to every
/// log file first, as RunCommand logs it; a start that fails logs its
/// result line at once. The run's id, or 0 when it did not start.
int StartCommand(Program& program, ShortString command, ShortString parameters);

}  // namespace mavik

#endif  // MAVIK_COMMANDS_STARTED_COMMAND_H_
