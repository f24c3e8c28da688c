#ifndef MAVIK_PLATFORM_CIVIL_DAYS_H_
#define MAVIK_PLATFORM_CIVIL_DAYS_H_

#include <cstdint>

namespace mavik {

// Calendar arithmetic for the clocks that tests set by hand: days since
// 1970-01-01 and back, in the proleptic Gregorian calendar.

constexpr std::int64_t kMsPerDay = 86400000;

constexpr std::int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

/// 0 for Sunday; 1970-01-01 was a Thursday.
constexpr int DayOfWeek(std::int64_t days) { return static_cast<int>(((days % 7) + 7 + 4) % 7); }

}  // namespace mavik

#endif  // MAVIK_PLATFORM_CIVIL_DAYS_H_
