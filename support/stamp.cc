#include "support/stamp.h"

#include <string_view>

#include "support/fields.h"

namespace mavik {

namespace {

constexpr std::string_view kMonths = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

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

}  // namespace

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

  // The waiter takes a stamp for every record on every pass: the digits go
  // straight into place.
  char text[24] = {' ', ' ', '-', 0,   0, 0, '-', ' ', ' ', ' ', ' ', ',',
                   ' ', 0,   0,   ':', 0, 0, ':', 0,   0,   '.', 0,   0};
  kMonths.copy(text + 3, 3, static_cast<std::size_t>(date.month - 1) * 3);
  if (PutNumber(text, date.day, 2, ' ') && PutNumber(text + 7, date.year, 4, ' ') &&
      PutNumber(text + 13, time.hour, 2, '0') && PutNumber(text + 16, time.minute, 2, '0') &&
      PutNumber(text + 19, time.second, 2, '0') && PutNumber(text + 22, time.hundredths, 2, '0')) {
    stamp.Clear();
    stamp.Append(std::string_view(text, sizeof text));
    return true;
  }

  // A field wider than its places widens the stamp rather than being cut.
  stamp = FormatNumber(date.day, 2, 0, false);
  stamp += '-';
  stamp += kMonths.substr(static_cast<std::size_t>(date.month - 1) * 3, 3);
  stamp += '-';
  stamp += FormatNumber(date.year, 4, 0, false);
  stamp += ", ";
  stamp += FormatNumber(time.hour, 2, 0, true);
  stamp += ':';
  stamp += FormatNumber(time.minute, 2, 0, true);
  stamp += ':';
  stamp += FormatNumber(time.second, 2, 0, true);
  stamp += '.';
  stamp += FormatNumber(time.hundredths, 2, 0, true);
  return true;
}

}  // namespace mavik
