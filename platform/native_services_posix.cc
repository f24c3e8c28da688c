#include <unistd.h>

#include "platform/native_services.h"
#include "platform/posix.h"

namespace mavik {

std::unique_ptr<Clock> MakeNativeClock() { return MakePosixClock(); }
std::unique_ptr<Environment> MakeNativeEnvironment() { return MakePosixEnvironment(); }
std::unique_ptr<ReadFiles> MakeNativeReadFiles() { return MakePosixReadFiles(); }
std::unique_ptr<LocalZone> MakeNativeLocalZone() { return MakePosixLocalZone(); }

bool StandardOutputDrawsUnicode() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace mavik
