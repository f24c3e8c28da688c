#include <windows.h>

#include <cstdint>
#include <memory>

#include "platform/clock.h"
#include "platform/win32.h"

namespace mavik {

namespace {

// GetLocalTime already honours the system's time zone and gives the
// calendar fields; it is cheap enough to ask on every reading.
class Win32Clock final : public Clock {
 public:
  DateReading Date() override {
    SYSTEMTIME now;
    GetLocalTime(&now);
    DateReading date;
    date.year = now.wYear;
    date.month = now.wMonth;
    date.day = now.wDay;
    date.day_of_week = now.wDayOfWeek;
    return date;
  }

  TimeReading Time() override {
    SYSTEMTIME now;
    GetLocalTime(&now);
    TimeReading time;
    time.hour = now.wHour;
    time.minute = now.wMinute;
    time.second = now.wSecond;
    time.hundredths = now.wMilliseconds / 10;
    time.millisecond = now.wMilliseconds;
    return time;
  }

  std::uint32_t RandomSeed() override {
    // Milliseconds into the local day, mixed with the performance counter so
    // that copies started within the same millisecond still draw different
    // pauses.
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::uint64_t ms =
        ((now.wHour * 60ull + now.wMinute) * 60ull + now.wSecond) * 1000ull + now.wMilliseconds;
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return static_cast<std::uint32_t>(ms * 1000003ull ^
                                      static_cast<std::uint64_t>(counter.QuadPart));
  }
};

}  // namespace

std::unique_ptr<Clock> MakeWin32Clock() { return std::make_unique<Win32Clock>(); }

}  // namespace mavik
