#ifndef MAVIK_COMMANDS_COMMAND_RUNNER_H_
#define MAVIK_COMMANDS_COMMAND_RUNNER_H_

#include <cstdint>

#include "program/program.h"
#include "support/short_string.h"

namespace mavik {

/// The result line of a run: "ret: (Ex=", the exit word, ";Er=", the start
/// error, ")", each number in three places.
ShortString ResultLine(const RunResult& result);

/// Runs command with parameters through COMSPEC, logging to every log file.
void RunCommand(Program& program, ShortString command, ShortString parameters);
/// The same, logging to one log file; gives back the exit word.
std::uint16_t RunCommandTo(Program& program, ShortString command, ShortString parameters,
                           ShortString log_file);

}  // namespace mavik

#endif  // MAVIK_COMMANDS_COMMAND_RUNNER_H_
