#ifndef MAVIK_PLATFORM_SUPERVISOR_NOTIFY_FAKE_H_
#define MAVIK_PLATFORM_SUPERVISOR_NOTIFY_FAKE_H_

#include <cstdint>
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

  void Notify(std::string_view state) override { told.emplace_back(state); }
  std::int64_t WatchdogIntervalMs() override { return watchdog_ms; }
  JournalChannels Journal() override { return journal; }
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_SUPERVISOR_NOTIFY_FAKE_H_
