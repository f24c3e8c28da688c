#include "config/startup.h"

#include <cstdint>
#include <string>

#include "commands/command_runner.h"
#include "config/compiled_file.h"
#include "config/config_file.h"
#include "config/file_admission.h"
#include "config/quiet_read.h"
#include "config/shutdown.h"
#include "logging/log_fan_out.h"
#include "logging/log_writer.h"
#include "program/console.h"
#include "program/exit_path.h"
#include "program/store_access.h"
#include "store/block_list.h"
#include "support/configuration_keys.h"

namespace mavik {

namespace {

bool IsExtensionChar(char c) { return c != '.' && c != '/'; }

}  // namespace

ShortString CompiledMainFileName(ShortString program_path) {
  // Executables here usually have no extension, so only a real ".xxx" is
  // taken off; "/usr/bin/mavik" must not lose its last letters.
  std::size_t size = program_path.size();
  if (size >= 4 && program_path[size - 4] == '.' && IsExtensionChar(program_path[size - 3]) &&
      IsExtensionChar(program_path[size - 2]) && IsExtensionChar(program_path[size - 1])) {
    program_path.Truncate(size - 4);
  }
  program_path += ".cf";
  return program_path;
}

void ConfigStartup(Program& program) {
  Clear(program, program.store);
  // Before any file is read, so that a stop while loading still runs the
  // shutdown sequence on what was loaded so far.
  InstallExitProcedure(program, ConfigShutdown);
  FindConfiguration(program);
  WriteLog(program, "+ BEGIN {Main}", LastListedLogFile(program));
}

void FindConfiguration(Program& program, ReadObserver* observer) {
  ShortString compiled = CompiledMainFileName(ShortString(program.platform.program_path));

  // The compiled main file is optional: a quiet test open decides, because
  // the loader itself treats a file that does not open as fatal. One that is
  // there but cannot be read stops the start, as the text main file does.
  int handle = OpenConfigFile(program, compiled, true, ConfigFileRole::kMain, observer);
  if (handle >= 0) {
    program.platform.read_files->Close(handle);
    LoadCompiledFile(program, compiled, observer);
  } else if (ReadingQuietly(program) && program.reload.compiled_main_there) {
    QuietReadFails(program, compiled, ReadErrorReason("cannot be opened", handle));
  }
  if (QuietReadFailed(program)) return;

  LoadConfiguration(program, compiled + "g", observer);
}

void LoadConfiguration(Program& program, ShortString text_main_file, ReadObserver* observer) {
  ReadConfigFile(program, text_main_file, ConfigFileRole::kMain, observer);
  if (QuietReadFailed(program)) return;

  // Counted once, after the main files: the include entries that included
  // files bring in land behind these and are never read.
  std::int32_t includes = CountKey(program, kIncludeKey);
  for (std::int32_t n = includes; n >= 1; --n) {
    ReadConfigFile(program, GetValue(program, kIncludeKey, n), ConfigFileRole::kFurther, observer);
    if (QuietReadFailed(program)) return;
  }

  // Counted afresh before every pass, so load entries that loaded files bring
  // in are followed too. A file that loads itself grows the store until
  // memory runs out, which ends in the out-of-memory stop rather than a hang.
  for (std::int32_t n = 1; n <= CountKey(program, kLoadKey); ++n) {
    LoadCompiledFile(program, GetValue(program, kLoadKey, n), observer);
    if (QuietReadFailed(program)) return;
    if (!ReadingQuietly(program)) LogToAll(program, "< load " + GetValue(program, kLoadKey, n));
  }
  // The echo and command entries belong to the start, not to a reload.
  if (ReadingQuietly(program)) return;

  std::int32_t echoes = CountKey(program, kEchoKey);
  for (std::int32_t n = 1; n <= echoes; ++n) {
    ScreenWriteLine(program, GetValue(program, kEchoKey, n).view());
  }

  std::int32_t commands = CountKey(program, kCommandKey);
  for (std::int32_t n = 1; n <= commands; ++n) {
    RunCommandTo(program, GetValue(program, kCommandKey, n), ShortString(),
                 LastListedLogFile(program));
  }
}

}  // namespace mavik
