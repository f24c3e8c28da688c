// The waiter with a clock that starts at a given moment: MAVIK_AT holds a
// local date and time ("2027-01-05 11:59:58", optionally ".hh" hundredths)
// from which the clock then runs on in real time. For the tests only: the
// product binary never reads this variable.

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/civil_days.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "scheduler/driver.h"

namespace {

using mavik::DateReading;
using mavik::TimeReading;

using mavik::CivilFromDays;
using mavik::DayOfWeek;
using mavik::DaysFromCivil;
using mavik::kMsPerDay;

class StartedAtClock final : public mavik::Clock {
 public:
  explicit StartedAtClock(std::int64_t start_ms)
      : start_ms_(start_ms), started_(std::chrono::steady_clock::now()) {}

  DateReading Date() override {
    const std::int64_t days = NowMs() / kMsPerDay;
    DateReading date;
    CivilFromDays(days, date.year, date.month, date.day);
    date.day_of_week = DayOfWeek(days);
    return date;
  }
  TimeReading Time() override {
    // The instant is the real wall clock's, which the waiter's timer runs on.
    timespec real{};
    clock_gettime(CLOCK_REALTIME, &real);
    const std::int64_t ms = NowMs() % kMsPerDay;
    TimeReading time;
    time.hour = static_cast<int>(ms / 3600000);
    time.minute = static_cast<int>(ms / 60000 % 60);
    time.second = static_cast<int>(ms / 1000 % 60);
    time.hundredths = static_cast<int>(ms / 10 % 100);
    time.millisecond = static_cast<int>(ms % 1000);
    time.nanosecond = time.millisecond * 1000000;
    time.instant_ns = static_cast<std::int64_t>(real.tv_sec) * 1000000000 + real.tv_nsec;
    return time;
  }
  std::uint32_t RandomSeed() override {
    return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }

 private:
  std::int64_t NowMs() const {
    const auto elapsed = std::chrono::steady_clock::now() - started_;
    return start_ms_ + std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  }

  std::int64_t start_ms_;
  std::chrono::steady_clock::time_point started_;
};

// Milliseconds since 1970-01-01 00:00 of the local time in text; false when
// it is not a date and time.
bool ParseMoment(const char* text, std::int64_t& ms) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
  int fields = std::sscanf(text, "%d-%d-%d %d:%d:%d.%d", &year, &month, &day, &hour, &minute,
                           &second, &hundredths);
  if (fields < 6) return false;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59 || hundredths < 0 || hundredths > 99) {
    return false;
  }
  ms = DaysFromCivil(year, month, day) * kMsPerDay + ((hour * 60 + minute) * 60 + second) * 1000LL +
       hundredths * 10LL;
  return true;
}

}  // namespace

int main(int /*argc*/, char** argv) {
  using namespace mavik;
  const char* at = std::getenv("MAVIK_AT");
  std::int64_t start_ms = 0;
  if (at == nullptr || !ParseMoment(at, start_ms)) {
    std::fprintf(stderr,
                 "mavik_at: set MAVIK_AT to a local date and time, "
                 "e.g. MAVIK_AT=\"2027-01-05 11:59:58\"\n");
    return 2;
  }
  StartedAtClock clock(start_ms);
  const Services native = MakeNativeServices(argv[0]);
  Platform platform = native.View();
  platform.clock = &clock;  // in place of the real one
  RunMavik(platform);
}
