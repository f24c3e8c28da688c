#ifndef MAVIK_PLATFORM_HTTP_PROBE_H_
#define MAVIK_PLATFORM_HTTP_PROBE_H_

#include <string>

namespace mavik {

/// Asks http://host:port/path with one GET over a new TCP connection (host an
/// IPv4 or IPv6 literal, or a name: the resolver's first address) and gives the status code of the
/// answer (200, 503...), or -errno: -ECONNREFUSED, -ETIMEDOUT when no whole status line came within
/// timeout_ms, -EPROTO for an answer that is no HTTP, -EINVAL for a host that
/// resolves to nothing. Nothing but the status line is read.
int ProbeHttpStatus(const std::string& host, int port, const std::string& path, int timeout_ms);

}  // namespace mavik

#endif  // MAVIK_PLATFORM_HTTP_PROBE_H_
