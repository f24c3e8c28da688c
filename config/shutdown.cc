#include "config/shutdown.h"

#include <cstdint>

#include "commands/command_runner.h"
#include "logging/log_fan_out.h"
#include "logging/log_writer.h"
#include "program/console.h"
#include "program/store_access.h"
#include "store/block_list.h"
#include "support/configuration_keys.h"

namespace mavik {

void ConfigShutdown(Program& program) {
  // Any stop from here on (a failed write, a signal) ends the program at
  // once through the exit path: the remaining steps are skipped on purpose
  // and the store is left as it is. A log file that will not open costs the
  // way out no more than it would under a stop.
  LogWriterEnding(program);
  LogToAll(program, "- END   {Main}");

  std::int32_t echoes = CountKey(program, kByeEchoKey);
  for (std::int32_t n = 1; n <= echoes; ++n) {
    ScreenWriteLine(program, GetValue(program, kByeEchoKey, n).view());
  }

  std::int32_t commands = CountKey(program, kByeCommandKey);
  for (std::int32_t n = 1; n <= commands; ++n) {
    RunCommand(program, GetValue(program, kByeCommandKey, n), ShortString());
  }

  LogToAll(program, "- Normal shutdown");
  LogToAll(program, ShortString());
  Clear(program, program.store);
}

}  // namespace mavik
