#include "platform/native_services.h"
#include "platform/win32.h"

namespace mavik {

std::unique_ptr<Clock> MakeNativeClock() { return MakeWin32Clock(); }
std::unique_ptr<Environment> MakeNativeEnvironment() { return MakeWin32Environment(); }
std::unique_ptr<ReadFiles> MakeNativeReadFiles() { return MakeWin32ReadFiles(); }
std::unique_ptr<LocalZone> MakeNativeLocalZone() { return MakeWin32LocalZone(); }

}  // namespace mavik
