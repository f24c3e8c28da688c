#ifndef MAVIK_PLATFORM_CONFIG_WATCH_POSIX_H_
#define MAVIK_PLATFORM_CONFIG_WATCH_POSIX_H_

// What the POSIX ConfigWatch leaves for the terminal's wait.

namespace mavik {

/// The watch's descriptor, readable once something changed in a watched
/// folder; -1 while nothing is watched. The wait polls it with the keyboard.
int PosixConfigWatchDescriptor();

}  // namespace mavik

#endif  // MAVIK_PLATFORM_CONFIG_WATCH_POSIX_H_
