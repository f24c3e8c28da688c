/*
 * Hides one PosixPlatform behind NativePlatform's opaque pointer, so users of the header need no
 * POSIX types.
 */
#include "platform/native_platform.h"
#include "platform/posix_platform.h"

namespace mavik {

struct NativePlatform::Services {
  explicit Services(const char* argv0) : posix(argv0) {}
  PosixPlatform posix;
};

NativePlatform::NativePlatform(const char* argv0) : services_(std::make_unique<Services>(argv0)) {}
// Defaulted here because unique_ptr can delete Services only where it is complete.
NativePlatform::~NativePlatform() = default;

Platform& NativePlatform::platform() { return services_->posix.platform(); }

}  // namespace mavik
