#ifndef MAVIK_PLATFORM_NATIVE_PLATFORM_H_
#define MAVIK_PLATFORM_NATIVE_PLATFORM_H_

#include <memory>

#include "platform/platform.h"

namespace mavik {

/// The services of the system the program is built for (POSIX or Win32, as
/// the build picks), owned in one place for main().
class NativePlatform {
 public:
  /// argv0 as the program was started.
  explicit NativePlatform(const char* argv0);
  ~NativePlatform();
  NativePlatform(const NativePlatform&) = delete;
  NativePlatform& operator=(const NativePlatform&) = delete;

  Platform& platform();

 private:
  struct Services;
  std::unique_ptr<Services> services_;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_NATIVE_PLATFORM_H_
