#ifndef MAVIK_PATTERNS_CIVIL_MOMENT_H_
#define MAVIK_PATTERNS_CIVIL_MOMENT_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "support/short_string.h"

namespace mavik {

/// A wall-clock moment to the hundredth, as the stamp shows it; no time zone.
/// Years run from 1 to 9999, the years the stamp's four places can hold.
struct CivilMoment {
  int year = 1;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;

  friend bool operator==(const CivilMoment&, const CivilMoment&) = default;
};

constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;
constexpr std::int64_t kHundredthsPerDay = 8640000;

CivilMoment MomentOf(const DateReading& date, const TimeReading& time);
int DaysInMonth(int year, int month);
/// Every field within its range, the day within its month.
bool IsValidMoment(const CivilMoment& moment);
/// Hundredths since 1970-01-01 00:00:00.00, negative before.
std::int64_t ToHundredths(const CivilMoment& moment);
CivilMoment FromHundredths(std::int64_t hundredths);
CivilMoment FirstMoment();
CivilMoment LastMoment();
/// The stamp the clock shows at the moment, " 5-JAN-2027, 03:04:05.06".
ShortString StampOf(const CivilMoment& moment);
/// Reads a stamp as StampOf writes it (day with or without its blank, month in
/// any case); the time may stop after the minutes or the seconds.
std::optional<CivilMoment> ParseStamp(std::string_view text);

}  // namespace mavik

#endif  // MAVIK_PATTERNS_CIVIL_MOMENT_H_
