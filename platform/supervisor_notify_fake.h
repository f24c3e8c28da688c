#ifndef MAVIK_PLATFORM_SUPERVISOR_NOTIFY_FAKE_H_
#define MAVIK_PLATFORM_SUPERVISOR_NOTIFY_FAKE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/supervisor_notify.h"

namespace mavik {

/// A supervisor that records every state it is told, in order, with the
/// watchdog and the journal channels a test sets.
class FakeSupervisorNotify final : public SupervisorNotify {
 public:
  std::vector<std::string> told;
  std::int64_t watchdog_ms = 0;
  JournalChannels journal;
  // Called with every state as it is told, to see what the program had
  // done by then.
  std::function<void(const std::string&)> on_notify;

  void Notify(std::string_view state) override {
    told.emplace_back(state);
    if (on_notify) on_notify(told.back());
  }
  std::int64_t WatchdogIntervalMs() override { return watchdog_ms; }
  JournalChannels Journal() override { return journal; }
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_SUPERVISOR_NOTIFY_FAKE_H_
