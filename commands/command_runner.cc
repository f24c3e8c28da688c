#include "commands/command_runner.h"

#include <string>
#include <string_view>

#include "logging/log_fan_out.h"
#include "logging/log_writer.h"
#include "program/console.h"
#include "program/exit_path.h"
#include "program/supervisor.h"
#include "support/fields.h"
#include "support/text.h"

namespace mavik {

namespace {

// Both forms differ only in where they log; log is called with each line.
template <typename Log>
std::uint16_t RunLogged(Program& program, const ShortString& command, const ShortString& parameters,
                        Log log) {
  log(LowerText(command + " " + parameters));

  ShortString interpreter(program.platform.environment->Get(UpperText("COMSPEC").str()));
  ShortString command_line = "/c" + command + " " + parameters;

  // The interpreter takes its one command behind a switch; a POSIX shell's
  // switch is -c, which the runner supplies, so only the text after "/c" goes.
  std::string_view text = command_line.view().substr(2);

  // The keyboard belongs to the command while it runs. A stop is passed on
  // to it, so that a supervisor's stop stays bounded; not to the bye.command
  // runs of the shutdown sequence, which a stop does not interrupt.
  Terminal& terminal = *program.platform.terminal;
  terminal.ReleaseKeyboard();
  const bool pass_stops = !program.exit.ending;
  program.metrics->CommandStarted();
  TellCommandStarted(program);
  RunResult result = program.platform.runner->Run(interpreter.str(), std::string(text), pass_stops);
  TellCommandEnded(program);
  program.metrics->CommandEnded(result);
  terminal.TakeKeyboard();

  {
    // A failed command is a warning where lines carry their priority.
    const LogLineKind kind(program, result.exit_word != 0 || result.start_error != 0
                                        ? LineKind::kWarning
                                        : LineKind::kInfo);
    log(ResultLine(result));
  }

  // A stop signal that came while the command ran is acted on now, once its
  // result is in the log.
  CheckBreak(program);
  return result.exit_word;
}

}  // namespace

ShortString ResultLine(const RunResult& result) {
  ShortString outcome = "ret: (Ex=";
  outcome += FormatNumber(result.exit_word, 3, 0, false);
  outcome += ";Er=";
  outcome += FormatNumber(result.start_error, 3, 0, false);
  outcome += ")";
  return outcome;
}

void RunCommand(Program& program, ShortString command, ShortString parameters) {
  RunLogged(program, command, parameters,
            [&program](const ShortString& line) { LogToAll(program, line); });
}

std::uint16_t RunCommandTo(Program& program, ShortString command, ShortString parameters,
                           ShortString log_file) {
  return RunLogged(program, command, parameters, [&program, &log_file](const ShortString& line) {
    WriteLog(program, line, log_file);
  });
}

}  // namespace mavik
