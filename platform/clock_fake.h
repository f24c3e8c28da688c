#ifndef MAVIK_PLATFORM_CLOCK_FAKE_H_
#define MAVIK_PLATFORM_CLOCK_FAKE_H_

#include <cstdint>
#include <functional>

#include "platform/clock.h"

namespace mavik {

/// A clock that moves only when told. after_read runs after every Date() and
/// Time() reading, so a test can make midnight pass between two readings.
class FakeClock final : public Clock {
 public:
  FakeClock() { Set(2027, 1, 5, 3, 4, 5, 6); }

  /// Sets the local date and time.
  void Set(int year, int month, int day, int hour, int minute, int second, int hundredths) {
    days_ = DaysFromCivil(year, month, day);
    ms_of_day_ = ((hour * 60 + minute) * 60 + second) * 1000LL + hundredths * 10LL;
  }
  void AdvanceMs(std::int64_t ms) {
    ms_of_day_ += ms;
    days_ += ms_of_day_ / kMsPerDay;
    ms_of_day_ %= kMsPerDay;
  }
  /// Milliseconds since 1970-01-01 00:00 local, for measuring fake time.
  std::int64_t NowMs() const { return days_ * kMsPerDay + ms_of_day_; }

  DateReading Date() override {
    DateReading d;
    CivilFromDays(days_, d.year, d.month, d.day);
    d.day_of_week = static_cast<int>(((days_ % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    ++date_reads;
    if (after_read) after_read();
    return d;
  }
  TimeReading Time() override {
    TimeReading t;
    std::int64_t ms = ms_of_day_;
    t.hour = static_cast<int>(ms / 3600000);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.hundredths = static_cast<int>(ms / 10 % 100);
    ++time_reads;
    if (after_read) after_read();
    return t;
  }
  std::uint32_t RandomSeed() override { return seed; }

  std::uint32_t seed = 12345;
  int date_reads = 0;
  int time_reads = 0;
  std::function<void()> after_read;

 private:
  static constexpr std::int64_t kMsPerDay = 86400000;

  static std::int64_t DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
  }
  static void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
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

  std::int64_t days_ = 0;
  std::int64_t ms_of_day_ = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_CLOCK_FAKE_H_
