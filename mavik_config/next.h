#ifndef MAVIK_MAVIK_CONFIG_NEXT_H_
#define MAVIK_MAVIK_CONFIG_NEXT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mavik_config/quiet_platform.h"
#include "mavik_config/waiter_reading.h"
#include "patterns/local_windows.h"
#include "platform/local_zone.h"
#include "program/program.h"

namespace mavik {

/// The coming windows of one wait record.
struct RecordForecast {
  enum class Kind { kWindows, kNever, kDependsOnTime, kMalformed };
  std::int32_t index = 0;
  std::string place;
  std::string text;     // the record as the store expands it
  std::string pattern;  // words 1 and 2, upper-cased
  Kind kind = Kind::kWindows;
  std::vector<LocalWindow> windows;
  // A cron record: its windows are runs, each once, and a malformed one
  // says what crontab would refuse in it.
  bool cron = false;
  std::string problem;
};

struct NextReport {
  std::int64_t from_utc = 0;
  CivilMoment from;
  std::vector<RecordForecast> records;
};

/// The next count windows of every wait record from the real instant on.
NextReport ForecastRecords(Program& program, QuietPlatform& quiet, const ReadingRecord& record,
                           LocalZone& zone, std::int64_t from_utc, int count);

/// About how many passes (one each 100 ms or so) fall into a window.
std::int64_t PassesIn(const LocalWindow& window);

/// Writes next's answer for the same, as text or JSON, piece by piece: each
/// wait record's windows are worked out a chunk at a time and written at
/// once, so that memory stays the same however many are asked for; a cron
/// record's runs, one search each, are held for that record alone.
void WriteForecast(Program& program, QuietPlatform& quiet, const ReadingRecord& record,
                   LocalZone& zone, std::int64_t from_utc, int count, bool json,
                   const std::function<void(std::string_view)>& write);

}  // namespace mavik

#endif  // MAVIK_MAVIK_CONFIG_NEXT_H_
