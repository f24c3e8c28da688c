#ifndef MAVIK_LOGGING_LOG_FAN_OUT_H_
#define MAVIK_LOGGING_LOG_FAN_OUT_H_

#include "program/program.h"
#include "support/short_string.h"

namespace mavik {

/// Writes the message to every "logfile" entry, looked up afresh.
void LogToAll(Program& program, ShortString message);

}  // namespace mavik

#endif  // MAVIK_LOGGING_LOG_FAN_OUT_H_
