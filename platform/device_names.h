#ifndef MAVIK_PLATFORM_DEVICE_NAMES_H_
#define MAVIK_PLATFORM_DEVICE_NAMES_H_

#include <string>

namespace mavik {

enum class DeviceName { kNone, kConsole, kNull };

/// "con" and "nul" in any case, with or without the colon of a DOS device:
/// the log file names that mean the terminal and nothing, on every system.
DeviceName DeviceNameOf(const std::string& name);

}  // namespace mavik

#endif  // MAVIK_PLATFORM_DEVICE_NAMES_H_
