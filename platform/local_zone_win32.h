#ifndef MAVIK_PLATFORM_LOCAL_ZONE_WIN32_H_
#define MAVIK_PLATFORM_LOCAL_ZONE_WIN32_H_

#include <windows.h>

#include <memory>

#include "platform/local_zone.h"

namespace mavik {

/// A zone that keeps the given rules in every year, in place of the
/// system's, so that daylight saving can be tried on any machine.
std::unique_ptr<LocalZone> MakeWin32LocalZoneWithRules(const TIME_ZONE_INFORMATION& rules);

}  // namespace mavik

#endif  // MAVIK_PLATFORM_LOCAL_ZONE_WIN32_H_
