#ifndef MAVIK_SUPPORT_STAMP_H_
#define MAVIK_SUPPORT_STAMP_H_

#include "platform/clock.h"
#include "support/short_string.h"

namespace mavik {

/// Reads the clock into the 24-character clock text,
/// " 5-JAN-2027, 03:04:05.06". False, with stamp unchanged, when the clock
/// gave a month outside 1-12.
bool ReadStamp(Clock& clock, ShortString& stamp);
/// Reads the date, the time and the date again until the two dates agree:
/// one moment, never one day's date with the next day's time.
void ReadMoment(Clock& clock, DateReading& date, TimeReading& time);

}  // namespace mavik

#endif  // MAVIK_SUPPORT_STAMP_H_
