/*
 * Converts a calendar moment to and from a single count of hundredths of a second, and to and from
 * its stamp text. The count makes moments comparable and lets time be added across day, month and
 * year ends. IsValidMoment is the gate for ranges: MomentOf and ToHundredths do not check their
 * input, while ParseStamp returns only moments that passed it. The functions keep no state between
 * calls.
 */
#include "patterns/civil_moment.h"

#include <cctype>

#include "platform/civil_days.h"
#include "support/stamp.h"

namespace mavik {

namespace {

// Century years are leap only when divisible by 400: 2000 is, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Reads 1 to max_digits digits at text[pos]; pos moves past them.
std::optional<int> Digits(std::string_view text, std::size_t& pos, int min_digits, int max_digits) {
  int value = 0;
  int n = 0;
  while (pos < text.size() && n < max_digits &&
         std::isdigit(static_cast<unsigned char>(text[pos]))) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++n;
  }
  // Digits beyond max_digits stay unread and make the caller's next Expect fail: a day of "123-"
  // yields 12 and then meets '3' instead of '-'.
  if (n < min_digits) return std::nullopt;
  return value;
}

// A mismatch leaves pos where it was, which lets ParseStamp try for an optional part and carry on.
bool Expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

CivilMoment MomentOf(const DateReading& date, const TimeReading& time) {
  return {date.year, date.month, date.day, time.hour, time.minute, time.second, time.hundredths};
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Returning 0 keeps the index inside kDays, and no day of such a month can be valid.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidMoment(const CivilMoment& m) {
  return m.year >= kFirstYear && m.year <= kLastYear && m.month >= 1 && m.month <= 12 &&
         m.day >= 1 && m.day <= DaysInMonth(m.year, m.month) && m.hour >= 0 && m.hour <= 23 &&
         m.minute >= 0 && m.minute <= 59 && m.second >= 0 && m.second <= 59 && m.hundredths >= 0 &&
         m.hundredths <= 99;
}

std::int64_t ToHundredths(const CivilMoment& m) {
  return DaysFromCivil(m.year, m.month, m.day) * kHundredthsPerDay +
         ((m.hour * 60 + m.minute) * 60 + m.second) * 100 + m.hundredths;
}

CivilMoment FromHundredths(std::int64_t hundredths) {
  std::int64_t days = hundredths / kHundredthsPerDay;
  std::int64_t rest = hundredths % kHundredthsPerDay;
  // Division truncates toward zero, so a count before day 0 leaves a negative rest. Borrowing a
  // day mends it: -1 becomes day -1 at 23:59:59.99.
  if (rest < 0) {
    rest += kHundredthsPerDay;
    --days;
  }
  CivilMoment m;
  CivilFromDays(days, m.year, m.month, m.day);
  const int in_day = static_cast<int>(rest);
  // A minute is 6000 hundredths and an hour 360000, so 4530250 gives 12:35:02.50.
  m.hundredths = in_day % 100;
  m.second = in_day / 100 % 60;
  m.minute = in_day / 6000 % 60;
  m.hour = in_day / 360000;
  return m;
}

CivilMoment FirstMoment() { return {kFirstYear, 1, 1, 0, 0, 0, 0}; }
CivilMoment LastMoment() { return {kLastYear, 12, 31, 23, 59, 59, 99}; }

ShortString StampOf(const CivilMoment& m) {
  return FormatStamp(m.year, m.month, m.day, m.hour, m.minute, m.second, m.hundredths);
}

// Accepts day-month-year, a comma and a time, with blanks allowed at both ends, before the year
// and after the comma. Seconds and hundredths may be left out and then count as zero.
std::optional<CivilMoment> ParseStamp(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  CivilMoment m;
  auto day = Digits(text, pos, 1, 2);
  // The length check covers the three unchecked reads of the month name below.
  if (!day || !Expect(text, pos, '-') || pos + 3 > text.size()) return std::nullopt;
  std::string month_name;
  for (int i = 0; i < 3; ++i) {
    month_name += static_cast<char>(std::toupper(static_cast<unsigned char>(text[pos++])));
  }
  const int month = MonthNumber(month_name);
  if (month == 0) return std::nullopt;
  if (!Expect(text, pos, '-')) return std::nullopt;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  // The year is taken as written, with no century added: "27" means year 27, and IsValidMoment
  // decides whether that is in range.
  auto year = Digits(text, pos, 1, 4);
  if (!year || !Expect(text, pos, ',')) return std::nullopt;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  auto hour = Digits(text, pos, 2, 2);
  if (!hour || !Expect(text, pos, ':')) return std::nullopt;
  auto minute = Digits(text, pos, 2, 2);
  if (!minute) return std::nullopt;
  m = {*year, month, *day, *hour, *minute, 0, 0};
  // Once a colon or point is read, its two digits are required: "12:00" passes, "12:00:" does not.
  if (Expect(text, pos, ':')) {
    auto second = Digits(text, pos, 2, 2);
    if (!second) return std::nullopt;
    m.second = *second;
    if (Expect(text, pos, '.')) {
      auto hundredths = Digits(text, pos, 2, 2);
      if (!hundredths) return std::nullopt;
      m.hundredths = *hundredths;
    }
  }
  while (pos < text.size() && text[pos] == ' ') ++pos;
  // Text left over fails the whole stamp, as does a well-formed but impossible date such as
  // 31-FEB.
  if (pos != text.size() || !IsValidMoment(m)) return std::nullopt;
  return m;
}

}  // namespace mavik
