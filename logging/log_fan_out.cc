#include "logging/log_fan_out.h"

#include <cstdint>

#include "logging/log_writer.h"
#include "program/store_access.h"
#include "support/configuration_keys.h"

namespace mavik {

void LogToAll(Program& program, ShortString message) {
  // The names are looked up and expanded for every message, so a changed
  // store is seen at once; the count stays fixed for this one message.
  const std::int32_t files = CountKey(program, kLogFileKey);
  for (std::int32_t i = 1; i <= files; ++i) {
    WriteLog(program, message, GetValue(program, kLogFileKey, i));
  }
}

void LogLinesToAll(Program& program, const std::vector<ShortString>& messages) {
  const std::int32_t files = CountKey(program, kLogFileKey);
  for (std::int32_t i = 1; i <= files; ++i) {
    WriteLogLines(program, messages, GetValue(program, kLogFileKey, i));
  }
}

}  // namespace mavik
