#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/services.h"
#include "platform/supervisor_notify.h"

namespace mavik {

namespace {

// Windows has no service manager this program speaks to, and no journal:
// nothing is told, no watchdog is kept, every line stays as it is.
class Win32SupervisorNotify final : public SupervisorNotify {
 public:
  void Notify(std::string_view /*state*/) override {}
  std::int64_t WatchdogIntervalMs() override { return 0; }
  JournalChannels Journal() override { return {}; }
};

}  // namespace

std::unique_ptr<SupervisorNotify> MakeNativeSupervisorNotify() {
  return std::make_unique<Win32SupervisorNotify>();
}

}  // namespace mavik
