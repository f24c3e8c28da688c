#include "support/stamp.h"

#include <string_view>

#include "support/fields.h"
#include "support/text.h"

namespace mavik {

namespace {

constexpr std::string_view kMonths = "janfebmaraprmayjunjulaugsepoctnovdec";

}  // namespace

bool ReadStamp(Clock& clock, ShortString& stamp) {
  DateReading date;
  TimeReading time;
  // Date, time, date again: if the day changed meanwhile, the time may belong
  // to the other day, so read all three again.
  for (;;) {
    date = clock.Date();
    time = clock.Time();
    if (clock.Date().day_of_week == date.day_of_week) break;
  }
  if (date.month < 1 || date.month > 12) return false;

  stamp = FormatNumber(date.day, 2, 0, false);
  stamp += '-';
  stamp += UpperText(kMonths.substr(static_cast<std::size_t>(date.month - 1) * 3, 3));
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
