/*
 * Opens a non-blocking TCP connection, sends a small GET and reads just enough of the answer to
 * take its status code. One deadline, fixed on entry, is shared by the waits for connecting,
 * sending and receiving, which all go through WaitFor. The first step that fails ends the probe
 * with a negative errno.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/http_probe.h"

namespace mavik {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, at least 0.
int LeftMs(Clock::time_point deadline) {
  // The cast drops the fraction, so 0.9 ms left counts as 0. A passed deadline gives a negative
  // count, which must not reach poll: there it would mean waiting without end.
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for events on fd until deadline: 0, or -errno (-ETIMEDOUT).
int WaitFor(int fd, short events, Clock::time_point deadline) {
  // After a signal (EINTR) the time left is worked out anew, so interruptions do not lengthen the
  // wait.
  for (;;) {
    pollfd p{fd, events, 0};
    const int got = ::poll(&p, 1, LeftMs(deadline));
    if (got > 0) return 0;
    if (got == 0) return -ETIMEDOUT;
    if (errno != EINTR) return -errno;
  }
}

// "HTTP/1.x NNN ..." gives NNN.
int StatusOf(const std::string& line) {
  if (line.rfind("HTTP/", 0) != 0) return -EPROTO;
  const std::size_t space = line.find(' ');
  // Checked before the digits are indexed: in "HTTP/1.1 200" the space is at 8, so 12 characters
  // are needed, and "HTTP/1.1 20" with its 11 gives -EPROTO.
  if (space == std::string::npos || line.size() < space + 4) return -EPROTO;
  int code = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return -EPROTO;
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

// Owns one descriptor and closes it on every return path of the probe. Copying is deleted because
// two owners would close the same number twice.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

int ProbeHttpStatus(const std::string& host, int port, const std::string& path, int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  sockaddr_storage address{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof *v4;
  } else if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof *v6;
  } else {
    // A name, as the metrics key may give one: the resolver's first address.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr ||
        found->ai_addrlen > sizeof address) {
      if (found != nullptr) ::freeaddrinfo(found);
      return -EINVAL;
    }
    // Copied before the list is freed, since ai_addr points into it.
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    length = static_cast<socklen_t>(found->ai_addrlen);
    ::freeaddrinfo(found);
    // getaddrinfo was given no service, so the port is still to be set, in the field of the family
    // it found.
    if (address.ss_family == AF_INET) {
      v4->sin_port = htons(static_cast<std::uint16_t>(port));
    } else if (address.ss_family == AF_INET6) {
      v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    } else {
      return -EINVAL;
    }
  }
  Socket socket(::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.fd() < 0) return -errno;
  if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), length) != 0) {
    if (errno != EINPROGRESS) return -errno;
    // Writable only means that the attempt has ended; SO_ERROR below tells how, with ECONNREFUSED
    // for example.
    if (int error = WaitFor(socket.fd(), POLLOUT, deadline); error < 0) return error;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return -errno;
    if (error != 0) return -error;
  }

  const std::string request =
      "GET " + path + " HTTP/1.0\r\nHost: " + (length == sizeof *v6 ? "[" + host + "]" : host) +
      ":" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
  std::size_t sent = 0;
  while (sent < request.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE, where SIGPIPE would by default
    // end the process. A short count just moves sent forward.
    const ssize_t n =
        ::send(socket.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      if (int error = WaitFor(socket.fd(), POLLOUT, deadline); error < 0) return error;
    } else if (n < 0 && errno != EINTR) {
      return -errno;
    }
  }

  std::string line;
  char buffer[256];
  // The size limit stops a peer that never sends a newline; the last recv may carry the text past
  // 1024, to 1279 bytes at most.
  while (line.find('\n') == std::string::npos && line.size() < 1024) {
    const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
    if (n > 0) {
      line.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno == EAGAIN) {
      if (int error = WaitFor(socket.fd(), POLLIN, deadline); error < 0) return error;
    } else if (errno != EINTR) {
      return -errno;
    }
  }
  return StatusOf(line.substr(0, line.find('\r')));
}

}  // namespace mavik
