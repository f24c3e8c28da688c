#ifndef MAVIK_PLATFORM_CLOCK_FAKE_H_
#define MAVIK_PLATFORM_CLOCK_FAKE_H_

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>

#include "platform/civil_days.h"
#include "platform/clock.h"

namespace mavik {

/// A clock that moves only when told. after_read runs after every Date() and
/// Time() reading, so a test can make midnight pass between two readings.
/// It is a wall clock (NowMs) and a local time: the wall clock plus the
/// offset of zone_offsets in force (none: the local time is the wall clock),
/// so summer time moves the local time alone, and a setting of the clock
/// (Set, StepMs) is counted in sets, as the system's notice of it would be.
class FakeClock final : public Clock {
 public:
  FakeClock() { Set(2027, 1, 5, 3, 4, 5, 6); }

  /// Sets the clock so that it reads this local date and time.
  void Set(int year, int month, int day, int hour, int minute, int second, int hundredths) {
    const std::int64_t local = DaysFromCivil(year, month, day) * kMsPerDay +
                               ((hour * 60 + minute) * 60 + second) * 1000LL + hundredths * 10LL;
    wall_ms_ = local - OffsetAt(local - OffsetAt(local));
    ++sets;
  }
  /// Sets the wall clock by ms (negative: back).
  void StepMs(std::int64_t ms) {
    wall_ms_ += ms;
    ++sets;
  }
  /// Time passes.
  void AdvanceMs(std::int64_t ms) { wall_ms_ += ms; }
  /// The wall clock in milliseconds since 1970-01-01 00:00, for measuring
  /// fake time; the local time as well while no zone offset is set.
  std::int64_t NowMs() const { return wall_ms_; }
  /// The local time in milliseconds since 1970-01-01 00:00.
  std::int64_t LocalMs() const { return wall_ms_ + OffsetAt(wall_ms_); }

  DateReading Date() override {
    DateReading d;
    const std::int64_t days = FloorDiv(LocalMs(), kMsPerDay);
    CivilFromDays(days, d.year, d.month, d.day);
    d.day_of_week = DayOfWeek(days);
    ++date_reads;
    if (after_read) after_read();
    return d;
  }
  TimeReading Time() override {
    TimeReading t;
    const std::int64_t local = LocalMs();
    const std::int64_t ms = local - FloorDiv(local, kMsPerDay) * kMsPerDay;
    t.hour = static_cast<int>(ms / 3600000);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.hundredths = static_cast<int>(ms / 10 % 100);
    t.millisecond = static_cast<int>(ms % 1000);
    t.nanosecond = t.millisecond * 1000000;
    t.instant_ns = wall_ms_ * 1000000;
    ++time_reads;
    if (after_read) after_read();
    return t;
  }
  std::uint32_t RandomSeed() override { return seed; }

  std::uint32_t seed = 12345;
  int date_reads = 0;
  int time_reads = 0;
  int sets = 0;  // settings of the clock so far
  std::function<void()> after_read;
  // From each wall-clock moment (ms) on, the local time is the wall clock
  // plus this many ms: summer time.
  std::map<std::int64_t, std::int64_t> zone_offsets;

 private:
  static std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
  }
  std::int64_t OffsetAt(std::int64_t wall) const {
    auto after = zone_offsets.upper_bound(wall);
    if (after == zone_offsets.begin()) return 0;
    return std::prev(after)->second;
  }

  std::int64_t wall_ms_ = 0;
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
