#include "platform/local_zone_win32.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "platform/civil_days.h"
#include "platform/local_zone.h"
#include "platform/services.h"

namespace mavik {

namespace {

// A FILETIME counts 100 ns steps from 1 January 1601 (UTC).
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kEpochSeconds = 11644473600;  // 1601 to 1970
// SYSTEMTIME goes up to the year 30827; the stamp's years end long before.
constexpr std::int64_t kLastSeconds = 253402300799;  // 31 December 9999, 23:59:59

std::int64_t SecondsOf(const SYSTEMTIME& t) {
  return DaysFromCivil(t.wYear, t.wMonth, t.wDay) * 86400 + (t.wHour * 60 + t.wMinute) * 60 +
         t.wSecond;
}

// The offset worked out from the local fields, as GetLocalTime would show
// them at that instant.
class Win32LocalZone final : public LocalZone {
 public:
  explicit Win32LocalZone(std::optional<TIME_ZONE_INFORMATION> rules) : rules_(rules) {
    TIME_ZONE_INFORMATION now;
    const DWORD kind = GetTimeZoneInformation(&now);
    if (kind != TIME_ZONE_ID_INVALID) {
      fallback_ = -static_cast<std::int64_t>(now.Bias) * 60;
      if (kind == TIME_ZONE_ID_DAYLIGHT)
        fallback_ -= static_cast<std::int64_t>(now.DaylightBias) * 60;
    }
  }

  std::int64_t OffsetAt(std::int64_t utc_seconds) override {
    if (utc_seconds < -kEpochSeconds || utc_seconds > kLastSeconds) return fallback_;
    const std::int64_t ticks = (utc_seconds + kEpochSeconds) * kTicksPerSecond;
    FILETIME file_time;
    file_time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    file_time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    SYSTEMTIME utc, local;
    if (!FileTimeToSystemTime(&file_time, &utc)) return fallback_;
    const TIME_ZONE_INFORMATION* zone = RulesFor(utc.wYear);
    if (zone == nullptr) return fallback_;
    // A const_cast for older headers, which take the zone unqualified.
    if (!SystemTimeToTzSpecificLocalTime(const_cast<TIME_ZONE_INFORMATION*>(zone), &utc, &local)) {
      return fallback_;
    }
    return SecondsOf(local) - SecondsOf(utc);
  }

  std::int64_t NowHundredths() override {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const std::int64_t ticks =
        (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return ticks / (kTicksPerSecond / 100) - kEpochSeconds * 100;
  }

 private:
  // The rules differ from year to year (the system keeps their history);
  // a search asks for the same few years over and over, so they are kept.
  const TIME_ZONE_INFORMATION* RulesFor(int year) {
    if (rules_) return &*rules_;
    auto known = years_.find(year);
    if (known == years_.end()) {
      TIME_ZONE_INFORMATION zone;
      if (!GetTimeZoneInformationForYear(static_cast<USHORT>(year), nullptr, &zone)) {
        return nullptr;
      }
      known = years_.emplace(year, zone).first;
    }
    return &known->second;
  }

  std::optional<TIME_ZONE_INFORMATION> rules_;
  std::map<int, TIME_ZONE_INFORMATION> years_;
  std::int64_t fallback_ = 0;
};

}  // namespace

std::unique_ptr<LocalZone> MakeNativeLocalZone() {
  return std::make_unique<Win32LocalZone>(std::nullopt);
}

std::unique_ptr<LocalZone> MakeWin32LocalZoneWithRules(const TIME_ZONE_INFORMATION& rules) {
  return std::make_unique<Win32LocalZone>(rules);
}

}  // namespace mavik
