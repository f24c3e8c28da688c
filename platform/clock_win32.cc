#include <windows.h>

#include <cstdint>
#include <memory>

#include "platform/clock.h"
#include "platform/services.h"

namespace mavik {

namespace {

// The FILETIME of 1970-01-01 00:00 UTC: instants count from there, as on
// POSIX, since nanoseconds from 1601 would not fit.
constexpr std::int64_t kTicksTo1970 = 116444736000000000LL;

// 100 ns ticks since 1601, as a FILETIME holds them.
std::int64_t TicksOf(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime);
}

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
    // One reading of the system time, to a tenth of a microsecond, gives
    // both the local fields and the instant a wait is set for.
    FILETIME system{};
    GetSystemTimePreciseAsFileTime(&system);
    FILETIME local{};
    SYSTEMTIME now{};
    if (!FileTimeToLocalFileTime(&system, &local) || !FileTimeToSystemTime(&local, &now)) {
      GetLocalTime(&now);
      local = FILETIME{};
    }
    const std::int64_t local_ticks = TicksOf(local);
    TimeReading time;
    time.hour = now.wHour;
    time.minute = now.wMinute;
    time.second = now.wSecond;
    time.hundredths = now.wMilliseconds / 10;
    time.millisecond = now.wMilliseconds;
    time.nanosecond = local_ticks != 0 ? static_cast<int>(local_ticks % 10000000 * 100)
                                       : now.wMilliseconds * 1000000;
    time.instant_ns = (TicksOf(system) - kTicksTo1970) * 100;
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

std::unique_ptr<Clock> MakeNativeClock() { return std::make_unique<Win32Clock>(); }

}  // namespace mavik
