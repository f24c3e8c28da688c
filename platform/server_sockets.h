#ifndef MAVIK_PLATFORM_SERVER_SOCKETS_H_
#define MAVIK_PLATFORM_SERVER_SOCKETS_H_

#include <functional>
#include <string>
#include <string_view>

namespace mavik {

/// Listening TCP sockets and the one thread that serves them, for a small
/// server beside the main loop. The thread waits without a time limit: it
/// costs nothing while nobody connects, and Wake ends any wait of it at
/// once, so a stop never waits for a timeout.
class ServerSockets {
 public:
  virtual ~ServerSockets() = default;

  /// Listens on every address that host and port resolve to for a
  /// listening socket (the system's resolver: a name such as localhost, or
  /// a numeric address; empty for every interface), address reuse on, IPv6
  /// sockets for IPv6 alone. 0, or -errno; a host that does not resolve
  /// gives -EADDRNOTAVAIL with the resolver's words in *reason. An address
  /// family the system lacks is passed over while another listens.
  virtual int Listen(const std::string& host, int port, std::string* reason) = 0;

  /// Runs body on a thread of its own, which takes no signals (they stay
  /// the main thread's). Once only.
  virtual void Start(std::function<void()> body) = 0;
  /// From any thread: every wait below, under way or to come, ends at once.
  virtual void Wake() = 0;
  /// Waits for the thread's end (after Wake), when one started, and closes
  /// the listening sockets: a connection after it is refused.
  virtual void Join() = 0;

  /// On the thread: waits for a connection. Its handle (>= 0), or -ECANCELED
  /// once woken, or -errno.
  virtual int Accept() = 0;
  /// Reads what the connection sent, waiting at most ms: the count, 0 at
  /// its end, -ETIMEDOUT, -ECANCELED once woken, or -errno.
  virtual int Receive(int connection, char* buffer, int size, int ms) = 0;
  /// Sends all of data, within ms in all: 0, -ETIMEDOUT, -ECANCELED, -errno.
  virtual int Send(int connection, std::string_view data, int ms) = 0;
  virtual void Close(int connection) = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_SERVER_SOCKETS_H_
