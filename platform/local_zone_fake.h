#ifndef MAVIK_PLATFORM_LOCAL_ZONE_FAKE_H_
#define MAVIK_PLATFORM_LOCAL_ZONE_FAKE_H_

#include <cstdint>
#include <vector>

#include "platform/civil_days.h"
#include "platform/local_zone.h"

namespace mavik {

/// A zone made of hand-set changes: from each instant on, its offset holds.
class FakeLocalZone final : public LocalZone {
 public:
  struct Change {
    std::int64_t from_utc_seconds;
    std::int64_t offset_seconds;
  };

  explicit FakeLocalZone(std::int64_t offset_seconds = 0) : first_offset_(offset_seconds) {}

  std::int64_t OffsetAt(std::int64_t utc_seconds) override {
    ++offset_reads;
    std::int64_t offset = first_offset_;
    for (const Change& c : changes) {
      if (c.from_utc_seconds <= utc_seconds) offset = c.offset_seconds;
    }
    return offset;
  }
  std::int64_t NowHundredths() override { return now_hundredths; }

  std::vector<Change> changes;  // in time order
  std::int64_t now_hundredths = 0;
  long offset_reads = 0;

 private:
  std::int64_t first_offset_;
};

/// An instant of UTC in hundredths since 1970, for tests.
inline std::int64_t UtcHundredths(int year, int month, int day, int hour, int minute) {
  return (DaysFromCivil(year, month, day) * 86400 + (hour * 60 + minute) * 60) * 100;
}

/// Central European time in 2027: +1 h, +2 h from 01:00 UTC on 28 March
/// (the last Sunday), +1 h again from 01:00 UTC on 31 October.
inline FakeLocalZone CentralEurope2027() {
  FakeLocalZone zone(3600);
  zone.changes = {{UtcHundredths(2027, 3, 28, 1, 0) / 100, 7200},
                  {UtcHundredths(2027, 10, 31, 1, 0) / 100, 3600}};
  return zone;
}

}  // namespace mavik

#endif  // MAVIK_PLATFORM_LOCAL_ZONE_FAKE_H_
