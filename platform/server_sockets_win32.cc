#include <cerrno>
#include <memory>

#include "platform/server_sockets.h"
#include "platform/services.h"

namespace mavik {

namespace {

// Windows builds serve no metrics: nothing here listens, and saying so is
// all it does.
class Win32ServerSockets final : public ServerSockets {
 public:
  int Listen(const std::string&, int, std::string* reason) override {
    if (reason != nullptr) *reason = "no server sockets on Windows";
    return -ENOSYS;
  }
  void Start(std::function<void()>) override {}
  void Wake() override {}
  void Join() override {}
  int Accept() override { return -ENOSYS; }
  int Receive(int, char*, int, int) override { return -ENOSYS; }
  int Send(int, std::string_view, int) override { return -ENOSYS; }
  void Close(int) override {}
};

}  // namespace

std::unique_ptr<ServerSockets> MakeNativeServerSockets() {
  return std::make_unique<Win32ServerSockets>();
}

}  // namespace mavik
