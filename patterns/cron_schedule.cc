/*
 * Turns a crontab record into bit sets and searches the calendar for the minutes those sets allow.
 * ParseCronRecord splits the text into five field words, taking them from a table when a macro is
 * given, and ReadField with ReadValue turns each word into a set or stops with a message.
 * CronMatchesMinute tests a single minute, while NextCronMinute jumps from month to day to hour to
 * minute. Both leave the day decision to Allows, so they follow one rule. Times are plain
 * wall-clock minutes with no zone.
 */
#include "patterns/cron_schedule.h"

#include <bit>
#include <string>
#include <string_view>

#include "patterns/civil_moment.h"
#include "platform/civil_days.h"
#include "support/text.h"

namespace mavik {

namespace {

// 64 bits wide because minutes since 1970 outgrow 32 bits before year 9999: 8000 years are over 4
// billion minutes.
constexpr std::int64_t kMinutesPerDay = 1440;

// highest doubles as a mark: 7 means day of the week, and the readers test for it to leave out an
// eighth name, to end "*" at 6 and to fold 7 onto 0. No other rule may have 7 as its highest.
struct FieldRule {
  const char* name;
  int lowest;
  int highest;
  const char* const* names;  // three-letter names for lowest.., or none
};

// Order matters: entry i stands for the value lowest + i, so JAN is 1 here and SUN is 0 below.
constexpr const char* kMonthNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                       "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr const char* kDayNames[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

// Day of the week runs to 7, a second Sunday, as crontab allows.
constexpr FieldRule kRules[5] = {{"minute", 0, 59, nullptr},
                                 {"hour", 0, 23, nullptr},
                                 {"day of month", 1, 31, nullptr},
                                 {"month", 1, 12, kMonthNames},
                                 {"day of week", 0, 7, kDayNames}};

// name must be in lower case, since the word from the record is lowered before it is compared.
// fields must hold five words in crontab order.
struct Macro {
  const char* name;
  const char* fields;
};
constexpr Macro kMacros[] = {{"@yearly", "0 0 1 1 *"},  {"@annually", "0 0 1 1 *"},
                             {"@monthly", "0 0 1 * *"}, {"@weekly", "0 0 * * 0"},
                             {"@daily", "0 0 * * *"},   {"@midnight", "0 0 * * *"},
                             {"@hourly", "0 * * * *"}};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// One value of a field: a number or, where the field has them, a name.
// Gives false with problem set.
bool ReadValue(std::string_view text, const FieldRule& rule, int& value, std::string& problem) {
  if (text.empty()) {
    problem = std::string(rule.name) + ": a number is missing";
    return false;
  }
  if (text[0] >= '0' && text[0] <= '9') {
    long number = 0;
    for (char c : text) {
      if (c < '0' || c > '9') {
        problem = std::string(rule.name) + ": " + Quoted(text) + " is not a number";
        return false;
      }
      // Digits stop counting once the number reaches 100000, which keeps a long one from
      // overflowing and still leaves it out of range: 4294967296 stays at 429496.
      if (number < 100000) number = number * 10 + (c - '0');
    }
    if (number < rule.lowest || number > rule.highest) {
      problem = std::string(rule.name) + ": " + Quoted(text) + " is out of range " +
                std::to_string(rule.lowest) + "-" + std::to_string(rule.highest);
      return false;
    }
    value = static_cast<int>(number);
    return true;
  }
  if (rule.names != nullptr && text.size() == 3) {
    const std::string upper = UpperText(ShortString(text)).str();
    // The number of names: 12 - 1 + 1 = 12 months, but 7 - 0 = 7 days, as the second Sunday has no
    // name of its own.
    const int count = rule.highest - rule.lowest + (rule.highest == 7 ? 0 : 1);
    for (int i = 0; i < count; ++i) {
      if (upper == rule.names[i]) {
        value = rule.lowest + i;
        return true;
      }
    }
  }
  problem = std::string(rule.name) + ": " + Quoted(text) + " is " +
            (rule.names != nullptr ? "an unknown name" : "not a number");
  return false;
}

// One field: a comma list of "*", "N" or "N-M", each "*" or range with an
// optional "/STEP". Sets bits lowest..highest of bits.
bool ReadField(std::string_view text, const FieldRule& rule, std::uint64_t& bits, bool& star,
               std::string& problem) {
  bits = 0;
  star = !text.empty() && text[0] == '*';
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t slash = item.find('/');
    const std::string_view range = item.substr(0, slash);
    int first = rule.lowest;
    int last = rule.highest;
    if (range == "*") {
      // Sunday once: 0-6, so a step counts from Sunday and ends with Saturday.
      if (rule.highest == 7) last = 6;
    } else {
      const std::size_t dash = range.find('-');
      // An empty piece, as in "1,,2", "1," or "-5", gets here as empty text and is reported as a
      // missing number.
      if (!ReadValue(range.substr(0, dash), rule, first, problem)) return false;
      last = first;
      if (dash != std::string_view::npos) {
        const std::string_view end = range.substr(dash + 1);
        if (!ReadValue(end, rule, last, problem)) return false;
        // FRI-SUN ends with the Sunday that comes after.
        if (rule.highest == 7 && last == 0 && !end.empty() && end[0] > '9') last = 7;
        if (last < first) {
          problem = std::string(rule.name) + ": range " + Quoted(range) + " runs backwards";
          return false;
        }
      } else if (slash != std::string_view::npos) {
        // A lone number has nothing to step through, so 5/10 is refused rather than read as 5.
        problem = std::string(rule.name) + ": step " + Quoted(item) + " needs a range or *";
        return false;
      }
    }
    int step = 1;
    if (slash != std::string_view::npos) {
      const std::string_view digits = item.substr(slash + 1);
      long number = digits.empty() ? -1 : 0;
      for (char c : digits) {
        if (c < '0' || c > '9') {
          number = -1;
          break;
        }
        if (number < 100000) number = number * 10 + (c - '0');
      }
      if (number < 1 || number > rule.highest) {
        problem = std::string(rule.name) + ": step " + Quoted(digits) + " is not from 1 to " +
                  std::to_string(rule.highest);
        return false;
      }
      step = static_cast<int>(number);
    }
    // 7 becomes bit 0 only here, so that a range up to Sunday still ascends: 1-7/2 visits 1, 3, 5,
    // 7 and sets bits 1, 3, 5, 0.
    for (int v = first; v <= last; v += step) {
      bits |= std::uint64_t{1} << (rule.highest == 7 && v == 7 ? 0 : v);
    }
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
  }
  return true;
}

// Whether some month of the schedule has one of its days, in some year: a
// day of the month alone can name a day that never comes (30 FEB).
bool DayComes(const CronSchedule& s) {
  // A day field with a star includes day 1, which every month has, and a restricted weekday comes
  // round each week. Only a day of the month that decides alone needs the check.
  if (s.day_star || !s.weekday_star) return true;
  for (int month = 1; month <= 12; ++month) {
    if ((s.months >> month & 1) == 0) continue;
    // 2001 is a common year, so February is given its leap length by hand; otherwise 29 FEB would
    // be refused.
    const int longest = month == 2 ? 29 : DaysInMonth(2001, month);
    // The mask has bits 1 to longest set. For 29 it is 2^30 - 2, which leaves out bit 30 of "30
    // FEB"; for 31 the shift wraps to 0 in 32 bits and 0 - 2 gives bits 1-31.
    if ((s.days & ((std::uint32_t{2} << longest) - 2)) != 0) return true;
  }
  return false;
}

bool Allows(const CronSchedule& s, int year, int month, int day) {
  if ((s.months >> month & 1) == 0) return false;
  const bool by_day = (s.days >> day & 1) != 0;
  const bool by_weekday = (s.weekdays >> DayOfWeek(DaysFromCivil(year, month, day)) & 1) != 0;
  // Both restricted: either will do; otherwise the restricted one decides.
  if (!s.day_star && !s.weekday_star) return by_day || by_weekday;
  return by_day && by_weekday;
}

// The lowest set bit of bits at from or above, or -1.
int NextBit(std::uint64_t bits, int from) {
  // Shifting a 64-bit value by 64 or more is undefined, so this case must leave first.
  if (from >= 64) return -1;
  const std::uint64_t rest = bits & (~std::uint64_t{0} << from);
  return rest == 0 ? -1 : std::countr_zero(rest);
}

}  // namespace

CronRecord ParseCronRecord(const ShortString& text) {
  CronRecord record;
  const int words = WordCount(text);
  const ShortString first = NthWord(text, 1);
  ShortString fields[5];
  if (!first.empty() && first[0] == '@') {
    const std::string name = LowerText(first).str();
    const Macro* macro = nullptr;
    for (const Macro& m : kMacros) {
      if (name == m.name) macro = &m;
    }
    if (macro == nullptr) {
      record.problem = name == "@reboot" ? "@reboot has no time to wait for: use a command= entry"
                                         : Quoted(first.view()) + " is not a crontab macro";
      return record;
    }
    if (words < 2) {
      record.problem = "no command after " + first.str();
      return record;
    }
    // The macro is expanded to ordinary field words, so it goes through the same reading and
    // checks as a written schedule.
    for (int i = 0; i < 5; ++i) fields[i] = NthWord(ShortString(macro->fields), i + 1);
    record.command_word = 2;
    record.fields = first;
  } else {
    if (words < 6 || first.empty()) {
      const int given = first.empty() ? 0 : words;
      record.problem = "too few fields: five time fields (or a @macro) and a command are needed, " +
                       std::to_string(given) + (given == 1 ? " word" : " words") + " given";
      return record;
    }
    for (int i = 0; i < 5; ++i) {
      fields[i] = NthWord(text, i + 1);
      if (i > 0) record.fields += ' ';
      record.fields += fields[i];
    }
    record.command_word = 6;
  }

  CronSchedule& s = record.schedule;
  std::uint64_t bits[5];
  bool stars[5];
  std::string problem;
  for (int i = 0; i < 5; ++i) {
    // The first bad field ends the reading. The schedule is filled in only after all five have
    // passed, so until then it stays empty.
    if (!ReadField(fields[i].view(), kRules[i], bits[i], stars[i], problem)) {
      record.problem = problem;
      return record;
    }
  }
  s.minutes = bits[0];
  s.hours = static_cast<std::uint32_t>(bits[1]);
  s.days = static_cast<std::uint32_t>(bits[2]);
  s.months = static_cast<std::uint16_t>(bits[3]);
  // The narrow types suffice: the highest bits are 23, 31, 12 and, with 7 folded onto 0, 6.
  s.weekdays = static_cast<std::uint8_t>(bits[4]);
  s.minute_star = stars[0];
  s.hour_star = stars[1];
  s.day_star = stars[2];
  s.weekday_star = stars[4];
  if (!DayComes(s)) {
    record.problem = "day of month " + Quoted(fields[2].view()) + " never comes in month " +
                     Quoted(fields[3].view());
    return record;
  }
  record.ok = true;
  return record;
}

std::int64_t WallMinuteOf(int year, int month, int day, int hour, int minute) {
  return DaysFromCivil(year, month, day) * kMinutesPerDay + hour * 60 + minute;
}

bool CronMatchesMinute(const CronSchedule& s, std::int64_t wall_minute) {
  std::int64_t days = wall_minute / kMinutesPerDay;
  // Division rounds toward zero, so a minute before 1970 needs the day below: -1 becomes day -1,
  // minute 1439, which is 23:59.
  if (wall_minute % kMinutesPerDay < 0) --days;
  const int in_day = static_cast<int>(wall_minute - days * kMinutesPerDay);
  int year, month, day;
  CivilFromDays(days, year, month, day);
  return (s.minutes >> (in_day % 60) & 1) != 0 && (s.hours >> (in_day / 60) & 1) != 0 &&
         Allows(s, year, month, day);
}

std::optional<std::int64_t> NextCronMinute(const CronSchedule& s, std::int64_t from) {
  // Without this, an empty month set would make NextBit give -1 as the month to go on with.
  if (s.minutes == 0 || s.hours == 0 || s.months == 0) return std::nullopt;
  std::int64_t days = from / kMinutesPerDay;
  if (from % kMinutesPerDay < 0) --days;
  const int in_day = static_cast<int>(from - days * kMinutesPerDay);
  int year, month, day;
  CivilFromDays(days, year, month, day);
  int hour = in_day / 60;
  int minute = in_day % 60;
  // Moves to midnight of the next day, carrying into month and year. The new month may not be an
  // allowed one, so callers go back to the top of the loop.
  const auto next_day = [&] {
    hour = 0;
    minute = 0;
    if (++day <= DaysInMonth(year, month)) return;
    day = 1;
    if (++month <= 12) return;
    month = 1;
    ++year;
  };
  // Month by month, then day by day, then to the hour and the minute; a
  // step that fails moves to the start of the next month, day or hour.
  while (year <= kLastYear) {
    if ((s.months >> month & 1) == 0) {
      const int next = NextBit(s.months, month + 1);
      // No allowed month is left this year: with JAN,JUL, a search in August goes on in January of
      // the next year.
      if (next < 0) {
        ++year;
        month = NextBit(s.months, 1);
      } else {
        month = next;
      }
      day = 1;
      hour = 0;
      minute = 0;
      continue;
    }
    if (!Allows(s, year, month, day)) {
      next_day();
      continue;
    }
    const int h = NextBit(s.hours, hour);
    if (h < 0) {
      next_day();
      continue;
    }
    // A later hour starts from its first minute. For "0 9 * * *" from 03:04, keeping minute 4
    // would miss 09:00 that day.
    if (h != hour) minute = 0;
    hour = h;
    const int m = NextBit(s.minutes, minute);
    // The next hour may be one the schedule does not allow, so it is only a new starting point and
    // is checked again from the top.
    if (m < 0) {
      minute = 0;
      if (++hour > 23) next_day();
      continue;
    }
    return WallMinuteOf(year, month, day, hour, m);
  }
  return std::nullopt;
}

}  // namespace mavik
