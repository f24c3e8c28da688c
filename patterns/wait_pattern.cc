/*
 * Compiles a pattern text into characters plus a bit mask, then tests it against a stamp's text or
 * directly against a moment's numbers. For a moment, each field that has fixed positions is
 * rendered as the stamp would show it and compared position by position, while the separators are
 * checked apart. NextFieldValue uses the same field test to search forward for a value that fits.
 */
#include "patterns/wait_pattern.h"

#include <string_view>

#include "support/text.h"

namespace mavik {

namespace {

bool PositionAllows(const WaitPattern& p, int position, char c) {
  return (p.mask >> position & 1u) == 0 || p.chars[position] == c;
}

std::uint32_t FieldMask(StampField field) {
  const StampPlace place = StampPlaceOf(field);
  return ((1u << place.width) - 1u) << place.first;
}

}  // namespace

ShortString PatternText(const ShortString& word1, const ShortString& word2) {
  return UpperText(word1 + " " + word2);
}

WaitPattern CompilePattern(const ShortString& pattern) {
  WaitPattern compiled;
  const std::size_t n = pattern.size() < kStampLength ? pattern.size() : kStampLength;
  for (std::size_t i = 0; i < n; ++i) {
    // A '?' leaves its character zero and its bit clear, so "12?" compiles equal to "12".
    if (pattern[i] == '?') continue;
    compiled.chars[i] = pattern[i];
    compiled.mask |= 1u << i;
  }
  return compiled;
}

bool MatchCompiled(const WaitPattern& pattern, const ShortString& stamp) {
  const std::size_t n = stamp.size() < kStampLength ? stamp.size() : kStampLength;
  // Only positions the stamp has are tested, so a fixed position past the end of a short stamp
  // does not prevent a match.
  for (std::size_t i = 0; i < n; ++i) {
    if (!PositionAllows(pattern, static_cast<int>(i), stamp[i])) return false;
  }
  return true;
}

bool FieldAllows(const WaitPattern& p, StampField field, int value) {
  const StampPlace place = StampPlaceOf(field);
  if ((p.mask & FieldMask(field)) == 0) return true;
  char text[4];
  if (field == StampField::kMonth) {
    for (int i = 0; i < 3; ++i)
      text[i] = kMonthNames[static_cast<std::size_t>((value - 1) * 3 + i)];
  } else {
    // Right-aligned digits: the day and the year with blanks in front, the
    // time fields zero-filled.
    const bool blanks = field == StampField::kDay || field == StampField::kYear;
    int v = value;
    for (int i = place.width - 1; i >= 0; --i) {
      // The last position takes a digit even for 0; day 5 gives " 5", minute 5 gives "05".
      text[i] = (v == 0 && i != place.width - 1 && blanks) ? ' ' : static_cast<char>('0' + v % 10);
      v /= 10;
    }
  }
  for (int i = 0; i < place.width; ++i) {
    if (!PositionAllows(p, place.first + i, text[i])) return false;
  }
  return true;
}

int NextFieldValue(const WaitPattern& p, StampField field, int from, int highest) {
  if (FieldIsFree(p, field)) return from;
  int value = from;
  if (field == StampField::kMonth) {
    while (value <= highest && !FieldAllows(p, field, value)) ++value;
    return value;
  }
  // Digits: at the first position that does not fit, every value up to the
  // next change of that digit fails alike, so step over them at once.
  const StampPlace place = StampPlaceOf(field);
  while (value <= highest) {
    if (FieldAllows(p, field, value)) return value;
    // Stays at the last digit, for a step of 1, unless a shorter prefix already fails.
    int first_misfit = place.width - 1;
    for (int i = 0; i < place.width - 1; ++i) {
      // Only the field's positions up to i count.
      WaitPattern prefix = p;
      prefix.mask &= ~FieldMask(field) | (((1u << (i + 1)) - 1u) << place.first);
      if (!FieldAllows(prefix, field, value)) {
        first_misfit = i;
        break;
      }
    }
    int step = 1;
    for (int i = first_misfit; i < place.width - 1; ++i) step *= 10;
    // Rounds up to the next multiple of step, which resets the lower digits to 0. With minute "3?"
    // and from 7, the tens digit misfits, so value goes 10, 20, 30, and 30 fits.
    value = (value / step + 1) * step;
  }
  // A step can jump well past highest: day 31 with a step of 10 becomes 40, and with highest 31
  // the result is 32.
  return value > highest ? highest + 1 : value;
}

bool FieldIsFree(const WaitPattern& p, StampField field) {
  return (p.mask & FieldMask(field)) == 0;
}

bool SeparatorsFit(const WaitPattern& p) {
  for (const StampSeparator& s : kStampSeparators) {
    if (!PositionAllows(p, s.position, s.c)) return false;
  }
  return true;
}

bool MatchesAt(const WaitPattern& p, const CivilMoment& m) {
  return SeparatorsFit(p) && FieldAllows(p, StampField::kYear, m.year) &&
         FieldAllows(p, StampField::kMonth, m.month) && FieldAllows(p, StampField::kDay, m.day) &&
         FieldAllows(p, StampField::kHour, m.hour) &&
         FieldAllows(p, StampField::kMinute, m.minute) &&
         FieldAllows(p, StampField::kSecond, m.second) &&
         FieldAllows(p, StampField::kHundredths, m.hundredths);
}

}  // namespace mavik
