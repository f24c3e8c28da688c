#ifndef MAVIK_PLATFORM_CONFIG_WATCH_WIN32_H_
#define MAVIK_PLATFORM_CONFIG_WATCH_WIN32_H_

#include <windows.h>

#include <cstddef>

// What the Win32 ConfigWatch leaves for the console's wait.

namespace mavik {

/// The change notification handles of the watched folders, at most max of
/// them, into handles; their number. Each is signalled once something
/// changed in its folder.
std::size_t Win32ConfigWatchHandles(HANDLE* handles, std::size_t max);

}  // namespace mavik

#endif  // MAVIK_PLATFORM_CONFIG_WATCH_WIN32_H_
