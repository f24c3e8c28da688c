#include <cerrno>
#include <string>

#include "platform/http_probe.h"

namespace mavik {

// The health check serves containers, which run the POSIX build: Windows
// has no probe.
int ProbeHttpStatus(const std::string& /*host*/, int /*port*/, const std::string& /*path*/,
                    int /*timeout_ms*/) {
  return -ENOSYS;
}

}  // namespace mavik
