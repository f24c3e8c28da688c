#ifndef MAVIK_PLATFORM_LISTEN_PROBE_H_
#define MAVIK_PLATFORM_LISTEN_PROBE_H_

#include <string>

namespace mavik {

/// Whether a TCP socket could listen on host (an IPv4 or IPv6 literal; empty
/// for every interface: with ipv6 those of IPv6 and IPv4 where the system
/// has both, else those of IPv4) and port
/// now, the way a server binds one (address reuse on): 0, or -errno
/// (-EADDRINUSE, -EACCES, -EADDRNOTAVAIL...). The socket is closed again
/// at once, so the answer is only as good as the moment.
int ProbeListen(const std::string& host, bool ipv6, int port);

}  // namespace mavik

#endif  // MAVIK_PLATFORM_LISTEN_PROBE_H_
