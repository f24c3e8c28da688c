#ifndef MAVIK_PLATFORM_LOCAL_ZONE_H_
#define MAVIK_PLATFORM_LOCAL_ZONE_H_

#include <cstdint>

namespace mavik {

/// The local time zone as the clock follows it (TZ honoured), for telling
/// when a wall-clock time happens in real time.
class LocalZone {
 public:
  virtual ~LocalZone() = default;
  /// Seconds east of UTC in force at the instant (seconds since the epoch).
  virtual std::int64_t OffsetAt(std::int64_t utc_seconds) = 0;
  /// The real time now, in hundredths of a second since the epoch.
  virtual std::int64_t NowHundredths() = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_LOCAL_ZONE_H_
