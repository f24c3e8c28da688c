#ifndef MAVIK_PATTERNS_CRON_SCHEDULE_H_
#define MAVIK_PATTERNS_CRON_SCHEDULE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "support/short_string.h"

namespace mavik {

/// The five crontab fields as the sets of values they allow.
struct CronSchedule {
  std::uint64_t minutes = 0;  // bit m for minute m, 0-59
  std::uint32_t hours = 0;    // bit h, 0-23
  std::uint32_t days = 0;     // bit d, 1-31
  std::uint16_t months = 0;   // bit m, 1-12
  std::uint8_t weekdays = 0;  // bit w, 0 = Sunday to 6
  // A field that begins with '*' restricts nothing for the day rule, and a
  // minute or hour given so runs by the wall clock across summer time.
  bool day_star = false;
  bool weekday_star = false;
  bool minute_star = false;
  bool hour_star = false;

  friend bool operator==(const CronSchedule&, const CronSchedule&) = default;
};

/// A cron record read: its schedule, where its command begins, and the
/// schedule's words as written, or what is wrong with it.
struct CronRecord {
  bool ok = false;
  CronSchedule schedule;
  int command_word = 0;  // the word (from 1) that holds the command or action
  ShortString fields;    // the schedule's words joined by single blanks
  std::string problem;   // when not ok: what is wrong, in a user's words
};

/// Reads "MIN HOUR DOM MON DOW COMMAND [PARAMETERS]" or "@macro COMMAND
/// [PARAMETERS]" as crontab does, words separated by blanks or tabs.
CronRecord ParseCronRecord(const ShortString& text);

/// Minutes of wall-clock time since 1970-01-01 00:00, for the calendar of
/// years 1-9999.
std::int64_t WallMinuteOf(int year, int month, int day, int hour, int minute);

/// True when the schedule runs in the wall-clock minute.
bool CronMatchesMinute(const CronSchedule& schedule, std::int64_t wall_minute);

/// The first wall-clock minute at or after from in which the schedule runs;
/// none before the end of 9999.
std::optional<std::int64_t> NextCronMinute(const CronSchedule& schedule, std::int64_t from);

/// True when the minute and hour fields fix the time of day, so summer time
/// moves the run rather than skipping or repeating it.
inline bool RunsAtFixedTime(const CronSchedule& schedule) {
  return !schedule.minute_star && !schedule.hour_star;
}

}  // namespace mavik

#endif  // MAVIK_PATTERNS_CRON_SCHEDULE_H_
