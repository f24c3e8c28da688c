#include <cerrno>

#include "platform/listen_probe.h"

namespace mavik {

// Windows builds serve no metrics, so nothing is ever asked to listen.
int ProbeListen(const std::string& /*host*/, bool /*ipv6*/, int /*port*/) { return -ENOSYS; }

}  // namespace mavik
