#include "support/stamp.h"

#include <string_view>

#include "support/fields.h"

namespace mavik {

namespace {

// Puts value right-aligned into width places at out, padded with pad; false
// when it does not fit them (negative, or more digits than places), which the
// clock never gives but FormatNumber still answers.
bool PutNumber(char* out, int value, int width, char pad) {
  if (value < 0) return false;
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
    if (value == 0) {
      while (--i >= 0) out[i] = pad;
      return true;
    }
  }
  return false;
}

// Puts value right-aligned into the places of its field.
bool PutField(char* text, StampField field, int value) {
  const StampPlace place = StampPlaceOf(field);
  const bool blanks = field == StampField::kDay || field == StampField::kYear;
  return PutNumber(text + place.first, value, place.width, blanks ? ' ' : '0');
}

}  // namespace

std::string_view MonthName(int month) {
  if (month < 1 || month > 12) return {};
  return kMonthNames.substr(static_cast<std::size_t>(month - 1) * 3, 3);
}

int MonthNumber(std::string_view letters) {
  if (letters.size() != 3) return 0;
  const std::size_t at = kMonthNames.find(letters);
  if (at == std::string_view::npos || at % 3 != 0) return 0;
  return static_cast<int>(at / 3) + 1;
}

ShortString FormatStamp(int year, int month, int day, int hour, int minute, int second,
                        int hundredths) {
  // The waiter takes a stamp for every record on every pass: the digits go
  // straight into place.
  char text[kStampLength];
  for (char& c : text) c = ' ';
  for (const StampSeparator& s : kStampSeparators) text[s.position] = s.c;
  const std::string_view month_name = MonthName(month);
  const StampPlace month_place = StampPlaceOf(StampField::kMonth);
  if (month_name.size() == static_cast<std::size_t>(month_place.width) &&
      PutField(text, StampField::kDay, day) && PutField(text, StampField::kYear, year) &&
      PutField(text, StampField::kHour, hour) && PutField(text, StampField::kMinute, minute) &&
      PutField(text, StampField::kSecond, second) &&
      PutField(text, StampField::kHundredths, hundredths)) {
    month_name.copy(text + month_place.first, month_name.size());
    return ShortString(std::string_view(text, sizeof text));
  }

  // A field wider than its places widens the stamp rather than being cut.
  ShortString stamp = FormatNumber(day, 2, 0, false);
  stamp += '-';
  stamp += month_name;
  stamp += '-';
  stamp += FormatNumber(year, 4, 0, false);
  stamp += ", ";
  stamp += FormatNumber(hour, 2, 0, true);
  stamp += ':';
  stamp += FormatNumber(minute, 2, 0, true);
  stamp += ':';
  stamp += FormatNumber(second, 2, 0, true);
  stamp += '.';
  stamp += FormatNumber(hundredths, 2, 0, true);
  return stamp;
}

void ReadMoment(Clock& clock, DateReading& date, TimeReading& time) {
  // Date, time, date again: if the day changed meanwhile, the time may belong
  // to the other day, so read all three again.
  for (;;) {
    date = clock.Date();
    time = clock.Time();
    if (clock.Date().day_of_week == date.day_of_week) break;
  }
}

bool ReadStamp(Clock& clock, ShortString& stamp) {
  DateReading date;
  TimeReading time;
  ReadMoment(clock, date, time);
  if (date.month < 1 || date.month > 12) return false;
  stamp = FormatStamp(date.year, date.month, date.day, time.hour, time.minute, time.second,
                      time.hundredths);
  return true;
}

}  // namespace mavik
