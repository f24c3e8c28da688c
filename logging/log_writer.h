#ifndef MAVIK_LOGGING_LOG_WRITER_H_
#define MAVIK_LOGGING_LOG_WRITER_H_

#include <string_view>
#include <vector>

#include "program/program.h"
#include "support/short_string.h"

namespace mavik {

/// The module's start: seeds the generator from the time of day.
void StartLogWriter(Program& program);
/// The program is on its way out (ESC, a shutdown action, the shutdown
/// sequence): from here on a log file that refuses to open is waited for
/// only within the allowance a stop signal gets.
void LogWriterEnding(Program& program);
/// Appends one line to one log file (or device; the empty name is standard
/// output), with retries, creation and header as a shared file needs.
void WriteLog(Program& program, ShortString message, ShortString file_name);
/// The same for several lines, written in one open of the file and one
/// write, so that no other writer's line comes between them.
void WriteLogLines(Program& program, const std::vector<ShortString>& messages,
                   ShortString file_name);
/// The 12-character program field of a log line, from the program path.
ShortString ProgramField(std::string_view program_path);

}  // namespace mavik

#endif  // MAVIK_LOGGING_LOG_WRITER_H_
