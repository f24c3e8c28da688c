#ifndef MAVIK_LOGGING_LOG_FAN_OUT_H_
#define MAVIK_LOGGING_LOG_FAN_OUT_H_

#include <vector>

#include "program/program.h"
#include "support/short_string.h"

namespace mavik {

/// Writes the message to every "logfile" entry, looked up afresh.
void LogToAll(Program& program, ShortString message);
/// Writes the messages to every "logfile" entry, together in one open of
/// each file, so that no other line comes between them.
void LogLinesToAll(Program& program, const std::vector<ShortString>& messages);

}  // namespace mavik

#endif  // MAVIK_LOGGING_LOG_FAN_OUT_H_
