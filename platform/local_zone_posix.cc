/*
 * Finds the zone's offset by reading an instant's local calendar fields as if they were UTC and
 * subtracting the instant; the real time comes from the system clock.
 */
#include <time.h>

#include <cstdint>
#include <memory>

#include "platform/civil_days.h"
#include "platform/local_zone.h"
#include "platform/services.h"

namespace mavik {

namespace {

class PosixLocalZone final : public LocalZone {
 public:
  // localtime_r need not read TZ by itself, so it is loaded here first.
  PosixLocalZone() { tzset(); }

  std::int64_t OffsetAt(std::int64_t utc_seconds) override {
    // Worked out from the local fields rather than tm_gmtoff, so any C
    // library will do.
    const time_t t = static_cast<time_t>(utc_seconds);
    struct tm local;
    if (localtime_r(&t, &local) == nullptr) return 0;
    const std::int64_t local_seconds =
        DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * 86400 +
        (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
    // One hour east, instant 0 reads 01:00:00 on 1 January 1970: 3600 - 0 = 3600.
    return local_seconds - utc_seconds;
  }

  std::int64_t NowHundredths() override {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 100 + now.tv_nsec / 10000000;
  }
};

}  // namespace

std::unique_ptr<LocalZone> MakeNativeLocalZone() { return std::make_unique<PosixLocalZone>(); }

}  // namespace mavik
