#ifndef MAVIK_PLATFORM_SERVER_SOCKETS_FAKE_H_
#define MAVIK_PLATFORM_SERVER_SOCKETS_FAKE_H_

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/server_sockets.h"

namespace mavik {

/// Sockets driven by hand: Listen answers from a table of hosts, Start keeps
/// the body for the test to run (RunServer), and each queued request comes
/// as one connection, whose answer is kept. Once the queue is empty the
/// waits end as after a Wake.
class FakeServerSockets final : public ServerSockets {
 public:
  struct Listened {
    std::string host;
    int port;
  };
  struct Refusal {
    int error;
    std::string reason;
  };

  int Listen(const std::string& host, int port, std::string* reason) override {
    listened.push_back({host, port});
    auto refused = refusals.find(host);
    if (refused == refusals.end()) return 0;
    if (reason != nullptr) *reason = refused->second.reason;
    return refused->second.error;
  }
  void Start(std::function<void()> body) override {
    ++starts;
    body_ = std::move(body);
  }
  void Wake() override { woken = true; }
  void Join() override { ++joins; }

  int Accept() override {
    if (woken || next_ >= requests.size()) return -ECANCELED;
    answers.emplace_back();
    return static_cast<int>(next_++);
  }
  int Receive(int connection, char* buffer, int size, int /*ms*/) override {
    std::string& left = requests[static_cast<std::size_t>(connection)];
    const int n = static_cast<int>(left.size()) < size ? static_cast<int>(left.size()) : size;
    std::memcpy(buffer, left.data(), static_cast<std::size_t>(n));
    left.erase(0, static_cast<std::size_t>(n));
    return n;
  }
  int Send(int connection, std::string_view data, int /*ms*/) override {
    answers[static_cast<std::size_t>(connection)].append(data);
    return 0;
  }
  void Close(int /*connection*/) override { ++closes; }

  /// Runs the started body until the queue is served; false when none started.
  bool RunServer() {
    if (!body_) return false;
    body_();
    return true;
  }

  std::map<std::string, Refusal> refusals;  // by host; others listen
  std::vector<Listened> listened;
  std::vector<std::string> requests;  // in the order they connect
  std::vector<std::string> answers;   // what each connection was sent
  int starts = 0;
  int joins = 0;
  int closes = 0;
  bool woken = false;

 private:
  std::function<void()> body_;
  std::size_t next_ = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_SERVER_SOCKETS_FAKE_H_
