#include "platform/native_platform.h"
#include "platform/win32_platform.h"

namespace mavik {

// Windows tells the program's path itself; argv[0] is not needed.
struct NativePlatform::Services {
  Win32Platform win32;
};

NativePlatform::NativePlatform(const char* /*argv0*/) : services_(std::make_unique<Services>()) {}
NativePlatform::~NativePlatform() = default;

Platform& NativePlatform::platform() { return services_->win32.platform(); }

}  // namespace mavik
