/*
 * Serves TCP through poll, with one pipe that ends the waits: Wake writes a byte to it, and
 * Accept, Receive and Send give -ECANCELED when a poll finds it readable. Listen comes before
 * Start, and Wake before Join, which would otherwise wait for a thread still asleep in poll. The
 * list of listening sockets has no lock, so it must not change while the thread runs.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/server_sockets.h"
#include "platform/services.h"

namespace mavik {

namespace {

// Steady time, so that setting the wall clock neither shortens nor stretches a deadline.
std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class PosixServerSockets final : public ServerSockets {
 public:
  PosixServerSockets() {
    // Without the pipe no wait could be ended, so both ends stay -1 and Listen refuses.
    // Non-blocking, so that Wake never hangs on a full pipe.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  }

  // The thread polls the pipe, so it is closed only after Join. Wake and Join may have run before:
  // a second Join finds nothing left.
  ~PosixServerSockets() override {
    Wake();
    Join();
    if (wake_[0] >= 0) close(wake_[0]);
    if (wake_[1] >= 0) close(wake_[1]);
  }

  int Listen(const std::string& host, int port, std::string* reason) override {
    if (wake_[0] < 0) return -EMFILE;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int resolved =
        getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
    if (resolved != 0) {
      if (resolved == EAI_SYSTEM) return -errno;
      if (reason != nullptr) *reason = gai_strerror(resolved);
      return -EADDRNOTAVAIL;
    }
    int failure = 0;
    std::vector<std::vector<char>> seen;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
      // A name listed twice (localhost in the hosts file) is bound once.
      std::vector<char> bytes(reinterpret_cast<const char*>(a->ai_addr),
                              reinterpret_cast<const char*>(a->ai_addr) + a->ai_addrlen);
      // Compared byte by byte, port included: a second bind to the same address would fail and end
      // the whole Listen.
      bool again = false;
      for (const auto& s : seen) again = again || s == bytes;
      if (again) continue;
      seen.push_back(bytes);
      const int result = ListenOn(*a);
      // A family or an address this system lacks, while another serves.
      if (result == -EAFNOSUPPORT || result == -EADDRNOTAVAIL) {
        if (failure == 0) failure = result;
        continue;
      }
      if (result < 0) {
        failure = result;
        break;
      }
    }
    freeaddrinfo(found);
    if (failure != 0 &&
        (listening_.empty() || (failure != -EAFNOSUPPORT && failure != -EADDRNOTAVAIL))) {
      for (int fd : listening_) close(fd);
      listening_.clear();
      return failure;
    }
    return listening_.empty() ? -EADDRNOTAVAIL : 0;
  }

  void Start(std::function<void()> body) override {
    if (thread_.joinable()) return;
    // The thread is made with every signal blocked, and keeps them so.
    sigset_t all, old;
    // A new thread inherits its creator's mask; blocking signals inside body instead would leave a
    // moment in which the thread could take one.
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    thread_ = std::thread(std::move(body));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }

  void Wake() override {
    if (wake_[1] < 0) return;
    // Never read: the pipe stays readable, so every later wait ends too.
    const char byte = 1;
    [[maybe_unused]] const ssize_t wrote = write(wake_[1], &byte, 1);
  }

  void Join() override {
    if (thread_.joinable()) thread_.join();
    // No one takes connections any more: they are refused, not queued.
    for (int fd : listening_) close(fd);
    listening_.clear();
  }

  int Accept() override {
    std::vector<pollfd> polled;
    polled.push_back({wake_[0], POLLIN, 0});
    for (int fd : listening_) polled.push_back({fd, POLLIN, 0});
    for (;;) {
      if (poll(polled.data(), polled.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return -errno;
      }
      if (polled[0].revents != 0) return -ECANCELED;
      for (std::size_t i = 1; i < polled.size(); ++i) {
        if (polled[i].revents == 0) continue;
        const int fd = accept4(polled[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) return fd;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // Out of descriptors or memory for now: the connection waits in
          // the queue, and the loop looks again a little later, not at once.
          pollfd wake = {wake_[0], POLLIN, 0};
          // The listening socket stays readable while the connection is queued, so polling it at
          // once would spin; for up to 100 ms only the pipe is watched.
          if (poll(&wake, 1, 100) > 0) return -ECANCELED;
          continue;
        }
        // Gone before it was taken.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED && errno != EINTR &&
            errno != EPROTO) {
          return -errno;
        }
      }
    }
  }

  int Receive(int connection, char* buffer, int size, int ms) override {
    // A peer's close or a socket error also ends the wait with 0, and recv then reports it.
    const int ready = WaitFor(connection, POLLIN, SteadyMs() + ms);
    if (ready < 0) return ready;
    const ssize_t got = recv(connection, buffer, static_cast<std::size_t>(size), 0);
    return got < 0 ? -errno : static_cast<int>(got);
  }

  int Send(int connection, std::string_view data, int ms) override {
    // One deadline for all of data: with ms 500, a first wait of 300 leaves 200 for the next. It
    // waits only when the socket takes no more; MSG_NOSIGNAL makes a closed peer an -EPIPE, not a
    // SIGPIPE.
    const std::int64_t deadline = SteadyMs() + ms;
    while (!data.empty()) {
      const ssize_t sent = send(connection, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent >= 0) {
        data.remove_prefix(static_cast<std::size_t>(sent));
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -errno;
      const int ready = WaitFor(connection, POLLOUT, deadline);
      if (ready < 0) return ready;
    }
    return 0;
  }

  void Close(int connection) override { close(connection); }

 private:
  int ListenOn(const addrinfo& a) {
    const int fd = socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -errno;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Every interface is two sockets, IPv4's and IPv6's, each for its own.
    if (a.ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (bind(fd, a.ai_addr, a.ai_addrlen) != 0 || listen(fd, 64) != 0) {
      // Taken before close, which may overwrite errno.
      const int error = -errno;
      close(fd);
      return error;
    }
    listening_.push_back(fd);
    return 0;
  }

  // Until fd is ready for events: 0, -ETIMEDOUT, -ECANCELED or -errno.
  int WaitFor(int fd, short events, std::int64_t deadline) {
    pollfd polled[2] = {{wake_[0], POLLIN, 0}, {fd, events, 0}};
    for (;;) {
      // Worked out anew each turn, so an interrupted poll does not restart the wait. A poll that
      // runs out leaves both revents 0 and ends here on the next turn; with ms 0 nothing is
      // polled.
      const std::int64_t left = deadline - SteadyMs();
      if (left <= 0) return -ETIMEDOUT;
      const int n = poll(polled, 2, static_cast<int>(left));
      if (n < 0) {
        if (errno == EINTR) continue;
        return -errno;
      }
      if (polled[0].revents != 0) return -ECANCELED;
      if (polled[1].revents != 0) return 0;
    }
  }

  int wake_[2] = {-1, -1};
  std::vector<int> listening_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<ServerSockets> MakeNativeServerSockets() {
  return std::make_unique<PosixServerSockets>();
}

}  // namespace mavik
