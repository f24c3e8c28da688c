#ifndef MAVIK_PLATFORM_SUPERVISOR_NOTIFY_H_
#define MAVIK_PLATFORM_SUPERVISOR_NOTIFY_H_

#include <cstdint>
#include <string_view>

namespace mavik {

/// Which of the program's two text channels the journal reads directly: a
/// line there takes the journal's form (a priority in front, no bells).
struct JournalChannels {
  bool screen = false;  // the screen channel (standard error without a terminal)
  bool report = false;  // the report channel (standard output)
};

/// The service manager the program runs under (systemd), where there is one:
/// what it is told of the program's state, the watchdog it keeps and how it
/// reads the program's standard streams. Without one, telling does nothing.
class SupervisorNotify {
 public:
  virtual ~SupervisorNotify() = default;
  /// Tells the supervisor one change of state: assignments one a line, such
  /// as "READY=1" or "STATUS=...". Nothing happens without a supervisor, or
  /// in a build that cannot reach one; a supervisor that is gone is no
  /// failure of the program.
  virtual void Notify(std::string_view state) = 0;
  /// How often the supervisor wants to hear "WATCHDOG=1", in milliseconds;
  /// 0 when it keeps no watchdog on this process.
  virtual std::int64_t WatchdogIntervalMs() = 0;
  /// The channels whose stream is the journal's own.
  virtual JournalChannels Journal() = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_SUPERVISOR_NOTIFY_H_
