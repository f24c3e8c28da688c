#ifndef MAVIK_PLATFORM_NATIVE_SERVICES_H_
#define MAVIK_PLATFORM_NATIVE_SERVICES_H_

#include <memory>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/local_zone.h"
#include "platform/read_files.h"

namespace mavik {

// Single services of the system the program is built for (POSIX or Win32,
// as the build picks), for a program that puts its own set together.

std::unique_ptr<Clock> MakeNativeClock();
std::unique_ptr<Environment> MakeNativeEnvironment();
std::unique_ptr<ReadFiles> MakeNativeReadFiles();
std::unique_ptr<LocalZone> MakeNativeLocalZone();

/// True when standard output is a terminal that shows UTF-8 drawing
/// characters; false for a file or a pipe.
bool StandardOutputDrawsUnicode();

}  // namespace mavik

#endif  // MAVIK_PLATFORM_NATIVE_SERVICES_H_
