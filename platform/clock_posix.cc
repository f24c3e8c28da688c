#include <time.h>

#include <cstdint>
#include <memory>

#include "platform/clock.h"
#include "platform/services.h"

namespace mavik {

namespace {

struct LocalNow {
  struct tm fields;
  long nanoseconds;
  std::int64_t instant_ns;  // CLOCK_REALTIME since 1970
};

class PosixClock final : public Clock {
 public:
  DateReading Date() override {
    LocalNow now = ReadLocal();
    DateReading date;
    date.year = now.fields.tm_year + 1900;
    date.month = now.fields.tm_mon + 1;
    date.day = now.fields.tm_mday;
    date.day_of_week = now.fields.tm_wday;
    return date;
  }

  TimeReading Time() override {
    LocalNow now = ReadLocal();
    TimeReading time;
    time.hour = now.fields.tm_hour;
    time.minute = now.fields.tm_min;
    // A leap second reads as second 60; the stamp keeps its two digits anyway.
    time.second = now.fields.tm_sec;
    time.hundredths = static_cast<int>(now.nanoseconds / 10000000);
    time.millisecond = static_cast<int>(now.nanoseconds / 1000000);
    time.nanosecond = static_cast<int>(now.nanoseconds);
    time.instant_ns = now.instant_ns;
    return time;
  }

  std::uint32_t RandomSeed() override {
    // Nanoseconds into the local day, so that copies started within the same
    // hundredth still draw different pauses.
    LocalNow now = ReadLocal();
    std::uint64_t seconds =
        (now.fields.tm_hour * 60ull + now.fields.tm_min) * 60ull + now.fields.tm_sec;
    return static_cast<std::uint32_t>(seconds * 1000000000ull +
                                      static_cast<std::uint64_t>(now.nanoseconds));
  }

 private:
  // The waiter reads the clock three times per record on every pass; the
  // calendar fields only change with the second, so they are worked out once
  // per second.
  LocalNow ReadLocal() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != cached_second_) {
      localtime_r(&now.tv_sec, &cached_fields_);
      cached_second_ = now.tv_sec;
    }
    return LocalNow{cached_fields_, now.tv_nsec,
                    static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec};
  }

  time_t cached_second_ = -1;
  struct tm cached_fields_ {};
};

}  // namespace

std::unique_ptr<Clock> MakeNativeClock() {
  // localtime_r need not look at TZ itself; read it once here.
  tzset();
  return std::make_unique<PosixClock>();
}

}  // namespace mavik
