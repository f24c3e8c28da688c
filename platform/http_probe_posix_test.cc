/*
 * Runs the probe against real loopback sockets. OneAnswer plays the server on a thread of its own,
 * taking one connection, keeping the request and sending a canned reply, while the test thread
 * calls ProbeHttpStatus and compares the result. The failure cases use a server that stays silent,
 * a port without a listener and a host that does not resolve.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/http_probe.h"

namespace mavik {
namespace {

// A one-connection server on a loopback port: reads the request, answers
// with reply (or nothing and holds the connection, for an empty reply).
class OneAnswer {
 public:
  explicit OneAnswer(std::string reply) : reply_(std::move(reply)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // The port stays 0, so the system picks a free one at bind; getsockname then tells which, and
    // parallel runs do not collide over a fixed number.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Listening starts before the thread does, so a probe may connect as soon as the constructor
    // returns: the connection queues until accept takes it.
    EXPECT_EQ(::listen(listener_, 1), 0);
    server_ = std::thread([this] {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      char buffer[1024];
      std::string got;
      // The blank line ends the request, however many reads it arrives in.
      while (got.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(connection, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
      }
      request_ = got;
      if (!reply_.empty()) {
        (void)!::write(connection, reply_.data(), reply_.size());
      } else {
        // Held until the client gives up.
        while (::read(connection, buffer, sizeof buffer) > 0) {
        }
      }
      ::close(connection);
    });
  }
  ~OneAnswer() {
    // The join comes before the close because the thread still uses listener_. It waits for accept
    // to return, so a test has to connect once to each server it makes.
    if (server_.joinable()) server_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  // Only read after the probe has returned and the server has ended.
  const std::string& request() {
    // The join also orders the thread's write to request_ before this read; a second call finds
    // nothing to join and returns the same text.
    if (server_.joinable()) server_.join();
    return request_;
  }

 private:
  std::string reply_;
  int listener_ = -1;
  int port_ = 0;
  std::string request_;
  std::thread server_;
};

// Besides the usual answers, the table has a reply with bare newlines and no carriage return,
// which must still give 404, and a banner of another protocol, which must give -EPROTO.
TEST(HttpProbePosixTest, GivesTheStatusOfTheAnswer) {
  struct Case {
    const char* reply;
    int status;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nok\n", 200},
      {"HTTP/1.1 503 Service Unavailable\r\n\r\nlog file held\n", 503},
      {"HTTP/1.0 404 Not Found\n\n", 404},
      {"SSH-2.0-OpenSSH\r\n", -EPROTO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // A new server for each case, as one serves a single connection.
    OneAnswer server(c.reply);
    EXPECT_EQ(ProbeHttpStatus("127.0.0.1", server.port(), "/healthz", 10000), c.status);
    const std::string& request = server.request();
    EXPECT_EQ(request.rfind("GET /healthz HTTP/1.0\r\n", 0), 0u) << request;
  }
}

TEST(HttpProbePosixTest, NoAnswerInTimeAndNoServerAndNoAddress) {
  {
    OneAnswer silent("");
    // When the probe gives up, it closes its socket; the server's read then ends, which lets the
    // destructor of silent join the thread.
    EXPECT_EQ(ProbeHttpStatus("127.0.0.1", silent.port(), "/healthz", 200), -ETIMEDOUT);
  }
  int port = 0;
  {
    // A port that was just free: nothing listens there now.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // Bound but never put to listen, this socket only serves to learn a port number; once it is
    // closed, a connection there is refused at once, well within the 5000 ms.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    ::close(s);
  }
  EXPECT_EQ(ProbeHttpStatus("127.0.0.1", port, "/healthz", 5000), -ECONNREFUSED);
  // A name goes through the resolver; nothing resolves from no name.
  EXPECT_EQ(ProbeHttpStatus("localhost", port, "/healthz", 5000), -ECONNREFUSED);
  EXPECT_EQ(ProbeHttpStatus("", port, "/healthz", 5000), -EINVAL);
}

}  // namespace
}  // namespace mavik
