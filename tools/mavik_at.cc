// The waiter with a clock that starts at a given moment: MAVIK_AT holds a
// local date and time ("2027-01-05 11:59:58", optionally ".hh" hundredths)
// from which the clock then runs on in real time. For the tests only: the
// product binary never reads this variable.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/clock.h"
#include "platform/posix_platform.h"
#include "scheduler/driver.h"

namespace {

using mavik::DateReading;
using mavik::TimeReading;

constexpr std::int64_t kMsPerDay = 86400000;

std::int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

class StartedAtClock final : public mavik::Clock {
 public:
  explicit StartedAtClock(std::int64_t start_ms)
      : start_ms_(start_ms), started_(std::chrono::steady_clock::now()) {}

  DateReading Date() override {
    const std::int64_t days = NowMs() / kMsPerDay;
    DateReading date;
    CivilFromDays(days, date.year, date.month, date.day);
    date.day_of_week = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 a Thursday
    return date;
  }
  TimeReading Time() override {
    const std::int64_t ms = NowMs() % kMsPerDay;
    TimeReading time;
    time.hour = static_cast<int>(ms / 3600000);
    time.minute = static_cast<int>(ms / 60000 % 60);
    time.second = static_cast<int>(ms / 1000 % 60);
    time.hundredths = static_cast<int>(ms / 10 % 100);
    return time;
  }
  std::uint32_t RandomSeed() override {
    return static_cast<std::uint32_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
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
  ms = DaysFromCivil(year, month, day) * kMsPerDay +
       ((hour * 60 + minute) * 60 + second) * 1000LL + hundredths * 10LL;
  return true;
}

}  // namespace

int main(int /*argc*/, char** argv) {
  using namespace mavik;
  const char* at = std::getenv("MAVIK_AT");
  std::int64_t start_ms = 0;
  if (at == nullptr || !ParseMoment(at, start_ms)) {
    std::fprintf(stderr, "mavik_at: set MAVIK_AT to a local date and time, "
                         "e.g. MAVIK_AT=\"2027-01-05 11:59:58\"\n");
    return 2;
  }
  StartedAtClock clock(start_ms);
  PosixPlatform posix(argv[0], &clock);
  Platform& platform = posix.platform();
  RunMavik(platform);
}
