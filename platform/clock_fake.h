#ifndef MAVIK_PLATFORM_CLOCK_FAKE_H_
#define MAVIK_PLATFORM_CLOCK_FAKE_H_

#include <cstdint>
#include <functional>

#include "platform/civil_days.h"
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
    d.day_of_week = DayOfWeek(days_);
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
    t.millisecond = static_cast<int>(ms % 1000);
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
  std::int64_t days_ = 0;
  std::int64_t ms_of_day_ = 0;
};

/// A clock that gives one date as it stands, including ones the platform
/// never gives (a month of 13, a five-digit year), always at 01:02:03.04.
class FixedDateClock final : public Clock {
 public:
  explicit FixedDateClock(DateReading date) : date_(date) {}
  DateReading Date() override { return date_; }
  TimeReading Time() override { return TimeReading{1, 2, 3, 4}; }
  std::uint32_t RandomSeed() override { return 1; }

 private:
  DateReading date_;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_CLOCK_FAKE_H_
