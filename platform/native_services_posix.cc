// What the POSIX set has of its own beyond its services.

#include <unistd.h>

#include "platform/services.h"

namespace mavik {

std::string_view NativeLineEnd() { return "\n"; }

bool StandardOutputDrawsUnicode() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace mavik
