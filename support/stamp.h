#ifndef MAVIK_SUPPORT_STAMP_H_
#define MAVIK_SUPPORT_STAMP_H_

#include <string_view>

#include "platform/clock.h"
#include "support/short_string.h"

namespace mavik {

// The stamp, " 5-JAN-2027, 03:04:05.06": its places, its fixed characters
// and its month names, for everything that writes, reads or matches one.

constexpr int kStampLength = 24;

/// The months as the stamp writes them, three letters each, JAN first.
constexpr std::string_view kMonthNames = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
/// The three letters of month 1-12; empty outside.
std::string_view MonthName(int month);
/// The month 1-12 that three upper-case letters name; 0 when none.
int MonthNumber(std::string_view letters);

/// The stamp's fields, from the least significant.
enum class StampField { kHundredths, kSecond, kMinute, kHour, kDay, kMonth, kYear };
constexpr int kFieldCount = 7;

struct StampPlace {
  int first;  // position of the field's first character in the stamp
  int width;
};
/// The places of the fields, in the order of StampField.
constexpr StampPlace kStampPlaces[kFieldCount] = {{22, 2}, {19, 2}, {16, 2}, {13, 2},
                                                  {0, 2},  {3, 3},  {7, 4}};
constexpr StampPlace StampPlaceOf(StampField field) {
  return kStampPlaces[static_cast<int>(field)];
}

/// The characters between the fields.
struct StampSeparator {
  int position;
  char c;
};
constexpr StampSeparator kStampSeparators[] = {{2, '-'},  {6, '-'},  {11, ','}, {12, ' '},
                                               {15, ':'}, {18, ':'}, {21, '.'}};

/// The stamp of a moment's fields: the day and the year right-aligned with
/// blanks, the time fields zero-filled. A field wider than its places widens
/// the stamp rather than being cut; a month outside 1-12 has no letters.
ShortString FormatStamp(int year, int month, int day, int hour, int minute, int second,
                        int hundredths);

/// Reads the clock into the 24-character clock text,
/// " 5-JAN-2027, 03:04:05.06". False, with stamp unchanged, when the clock
/// gave a month outside 1-12.
bool ReadStamp(Clock& clock, ShortString& stamp);
/// Reads the date, the time and the date again until the two dates agree:
/// one moment, never one day's date with the next day's time.
void ReadMoment(Clock& clock, DateReading& date, TimeReading& time);

}  // namespace mavik

#endif  // MAVIK_SUPPORT_STAMP_H_
