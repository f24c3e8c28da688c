#include "commands/started_command.h"

#include <string>
#include <string_view>

#include "commands/command_runner.h"
#include "logging/log_fan_out.h"
#include "support/text.h"

namespace mavik {

int StartCommand(Program& program, ShortString command, ShortString parameters) {
  LogToAll(program, LowerText(command + " " + parameters));
  ShortString interpreter(program.platform.environment->Get(UpperText("COMSPEC").str()));
  // As RunCommand: the shell's own switch is the runner's, only the text
  // after "/c" goes.
  ShortString command_line = "/c" + command + " " + parameters;
  std::string_view text = command_line.view().substr(2);
  const int started = program.platform.runner->Start(interpreter.str(), std::string(text));
  if (started > 0) return started;
  RunResult failed;
  failed.start_error = -started;
  LogToAll(program, ResultLine(failed));
  return 0;
}

}  // namespace mavik
