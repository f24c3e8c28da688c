#ifndef MAVIK_PLATFORM_CLOCK_H_
#define MAVIK_PLATFORM_CLOCK_H_

#include <cstdint>

namespace mavik {

struct DateReading {
  int year = 0;
  int month = 0;        // 1-12
  int day = 0;          // 1-31
  int day_of_week = 0;  // 0 = Sunday
};

struct TimeReading {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  // The same moment to the millisecond (0-999), for waking on the edge of a
  // hundredth; hundredths is its first two digits.
  int millisecond = 0;
  // The same moment to the nanosecond within its second (0-999999999);
  // millisecond is its first three digits.
  int nanosecond = 0;
  // The same moment on the system's wall clock, in nanoseconds since
  // 1970-01-01 00:00 UTC: what Terminal::WaitUntil takes. Only differences
  // of two of them mean anything to the logic.
  std::int64_t instant_ns = 0;
};

/// Local wall-clock time. Date and time are separate readings, so a caller
/// that needs both consistent must read the date on both sides of the time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateReading Date() = 0;
  virtual TimeReading Time() = 0;
  /// A seed for the log writer's generator, taken from the time of day.
  virtual std::uint32_t RandomSeed() = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_CLOCK_H_
