/*
 * Tests an address by really binding and listening on a short-lived socket: ProbeListen builds the
 * socket address from the literal and port, and TryBind turns the outcome into 0 or -errno.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/listen_probe.h"

namespace mavik {

namespace {

int TryBind(int family, const sockaddr* address, socklen_t size, bool dual_stack) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -errno;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (family == AF_INET6) {
    // Only the empty host shares the socket with IPv4; a literal address keeps it to IPv6,
    // whatever the system's default is.
    const int only = dual_stack ? 0 : 1;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
  }
  int result = 0;
  // errno is saved before close, which may overwrite it.
  if (bind(fd, address, size) != 0 || listen(fd, 1) != 0) result = -errno;
  close(fd);
  return result;
}

}  // namespace

int ProbeListen(const std::string& host, bool ipv6, int port) {
  if (ipv6) {
    sockaddr_in6 a6;
    std::memset(&a6, 0, sizeof a6);
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons(static_cast<uint16_t>(port));
    if (host.empty()) {
      a6.sin6_addr = in6addr_any;
    } else if (inet_pton(AF_INET6, host.c_str(), &a6.sin6_addr) != 1) {
      return -EINVAL;
    }
    const int result =
        TryBind(AF_INET6, reinterpret_cast<const sockaddr*>(&a6), sizeof a6, host.empty());
    // A system without IPv6 still has every IPv4 interface.
    if (!(host.empty() && result == -EAFNOSUPPORT)) return result;
  }
  sockaddr_in a4;
  std::memset(&a4, 0, sizeof a4);
  a4.sin_family = AF_INET;
  a4.sin_port = htons(static_cast<uint16_t>(port));
  if (host.empty()) {
    a4.sin_addr.s_addr = htonl(INADDR_ANY);
  } else if (inet_pton(AF_INET, host.c_str(), &a4.sin_addr) != 1) {
    return -EINVAL;
  }
  return TryBind(AF_INET, reinterpret_cast<const sockaddr*>(&a4), sizeof a4, false);
}

}  // namespace mavik
