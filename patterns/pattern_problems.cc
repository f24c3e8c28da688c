/*
 * Puts into words why a pattern has no match from a given moment on. NextMatchStart decides
 * whether there is anything to explain; only when it finds nothing do the checks run, and the
 * first that applies supplies the text. They go from particular slips in writing, through single
 * characters and whole fields, to dates and years, so a later check relies on the earlier ones
 * having found nothing.
 */
#include "patterns/pattern_problems.h"

#include "patterns/next_window.h"
#include "patterns/wait_pattern.h"

namespace mavik {

namespace {

struct FieldName {
  StampField field;
  const char* name;
  int lowest;
  int highest;
};

// In the order the stamp shows them, so the leftmost bad field is the one reported. Days go to 31
// whatever the month: 31-APR passes here and is caught when day and month are tried together.
constexpr FieldName kFields[] = {
    {StampField::kDay, "day", 1, 31},
    {StampField::kMonth, "month", 1, 12},
    {StampField::kYear, "year", 1, kLastYear},
    {StampField::kHour, "hour", 0, 23},
    {StampField::kMinute, "minute", 0, 59},
    {StampField::kSecond, "second", 0, 59},
    {StampField::kHundredths, "hundredths", 0, 99},
};

std::string Quoted(char c) { return std::string("'") + c + "'"; }
std::string Position(int i) { return "position " + std::to_string(i + 1); }

bool AnyValue(const WaitPattern& p, const FieldName& f) {
  for (int v = f.lowest; v <= f.highest; ++v) {
    if (FieldAllows(p, f.field, v)) return true;
  }
  return false;
}

// The pattern's own characters at the field's place, fewer when the pattern stops inside it.
std::string FieldText(const ShortString& pattern, const FieldName& f) {
  std::string text;
  const StampPlace place = StampPlaceOf(f.field);
  for (int i = place.first; i < place.first + place.width && i < static_cast<int>(pattern.size());
       ++i) {
    text += pattern[static_cast<std::size_t>(i)];
  }
  return text;
}

}  // namespace

std::optional<std::string> WhyNeverMatches(const ShortString& pattern, const CivilMoment& from) {
  const WaitPattern p = CompilePattern(pattern);
  if (NextMatchStart(p, from)) return std::nullopt;

  // Positions past the end read as '?', so a short pattern trips none of the checks on fixed
  // positions.
  const auto at = [&](int i) {
    return i < static_cast<int>(pattern.size()) ? pattern[static_cast<std::size_t>(i)] : '?';
  };
  // "12-01-2027": a month in digits, as many dates are written elsewhere.
  const std::string_view text = pattern.view();
  // Searched by dashes, not by position, since a short month shifts all that follows. In
  // "12-01-2027" the dashes are at 2 and 5, leaving "01"; JAN leaves three characters and is
  // passed over.
  const std::size_t dash = text.find('-');
  const std::size_t second = dash == std::string_view::npos ? dash : text.find('-', dash + 1);
  if (dash != std::string_view::npos && dash <= 2 && second != std::string_view::npos &&
      second - dash - 1 >= 1 && second - dash - 1 <= 2) {
    const std::string_view month = text.substr(dash + 1, second - dash - 1);
    bool digits = month.find_first_not_of("0123456789?") == std::string_view::npos;
    if (digits && month.find_first_of("0123456789") != std::string_view::npos) {
      return "the month is written as the number \"" + std::string(month) +
             "\": the stamp writes it with three letters, JAN to DEC (\" 5-JAN-2027, "
             "03:04:05.06\")";
    }
  }
  if (at(0) == '0') {
    return "the stamp writes days 1-9 with a blank in front, not 0, and a word cannot begin "
           "with a blank: write ?" +
           std::string(1, at(1)) + " there (it also matches days 1" + at(1) + " and 2" + at(1) +
           ")";
  }
  if (at(11) == ' ') {
    return "the date word has no comma: the blank between the words falls on position 12, "
           "where the stamp has its comma";
  }
  if (at(11) == ',' && at(12) != ' ' && at(12) != '?') {
    return "the date word runs on into the time word: the stamp has a blank after the comma";
  }
  // Each position alone: a character that no stamp ever has there.
  for (int i = 0; i < kStampLength && i < static_cast<int>(pattern.size()); ++i) {
    if (pattern[static_cast<std::size_t>(i)] == '?') continue;
    // With one bit in the mask the other positions are free, so a failure is this character's
    // alone: the A of hour "1A" is reported as position 15.
    WaitPattern one;
    one.chars[i] = pattern[static_cast<std::size_t>(i)];
    one.mask = 1u << i;
    if (!SeparatorsFit(one)) {
      return Position(i) + " can never hold " + Quoted(one.chars[i]) +
             ": the stamp always has a separator there (\" 5-JAN-2027, 03:04:05.06\")";
    }
    for (const FieldName& f : kFields) {
      const StampPlace place = StampPlaceOf(f.field);
      if (i >= place.first && i < place.first + place.width && !AnyValue(one, f)) {
        return Position(i) + " (the " + std::string(f.name) + ") can never hold " +
               Quoted(one.chars[i]);
      }
    }
  }
  // Characters that are possible singly may not be together: hour "24" passes the loop above and
  // fails here.
  for (const FieldName& f : kFields) {
    if (!AnyValue(p, f)) {
      return "no " + std::string(f.name) + " is written \"" + FieldText(pattern, f) + "\"";
    }
  }
  // Every field can match alone: the day and month together, or the years.
  bool some_date = false;
  for (int month = 1; month <= 12 && !some_date; ++month) {
    if (!FieldAllows(p, StampField::kMonth, month)) continue;
    // 2000 is a leap year, so 29-FEB counts as a date and is left to the year checks below.
    for (int day = 1; day <= DaysInMonth(2000, month) && !some_date; ++day) {
      some_date = FieldAllows(p, StampField::kDay, day);
    }
  }
  if (!some_date) return "the date does not exist: no month it allows has that day";
  // Nothing matches at or after from, so a match found from year 1 on must lie before it.
  if (NextMatchStart(p, FirstMoment())) {
    return "it matches only before " + StampOf(from).str() + ": its years are past";
  }
  return "the date does not exist in any year the pattern allows (a leap day in a year that "
         "has none)";
}

}  // namespace mavik
