#ifndef MAVIK_PLATFORM_WAIT_SET_H_
#define MAVIK_PLATFORM_WAIT_SET_H_

#include <cstdint>
#include <limits>
#include <vector>

namespace mavik {

/// The sources a wait can be handed besides the time and the signals. Each
/// is handed over by the service that owns it, when the services are made
/// and whenever its system objects change.
enum class WaitSource {
  kKeyboard,     // standard input (POSIX) or the console's input (Windows)
  kConfigWatch,  // the watch on the configuration folders
  kChildren,     // the ends of commands started without waiting (Windows)
};

/// What ended a wait.
enum class Woken {
  kTimeout,   // the real time given ran out
  kWallTime,  // the wall clock reached the instant given
  kClockSet,  // the wall clock was set (or the machine resumed)
  kKeyboard,  // the keyboard has something to read
  kWatch,     // the configuration watch saw something
  kSignal,    // a stop, the list or a reload was asked for
  kChild,     // a child process ended
  kFailed,    // the system would not wait: the caller sleeps another way
};

/// One wait: until whichever comes first of the two times, or a source.
struct WaitRequest {
  static constexpr std::int64_t kNoInstant = std::numeric_limits<std::int64_t>::min();
  /// An instant on the wall clock (nanoseconds since 1970 UTC); a setting of
  /// the clock ends the wait (kClockSet). kNoInstant: none.
  std::int64_t wall_instant_ns = kNoInstant;
  /// Real time from now, in nanoseconds; -1: none.
  std::int64_t timeout_ns = -1;
  /// Whether the keyboard, the configuration watch and a child's end may
  /// end the wait. A child's end left out is told by a later wait.
  bool keyboard = true;
  bool watch = true;
  bool children = true;
};

/// The one place where the waiter sleeps between passes, on every source it
/// was handed, so that a key, a signal, a child's end or a change to the
/// configuration ends the sleep at once and nothing is polled. Its services
/// hand it their system objects (POSIX: descriptors, Windows: handles) as
/// they make them; nothing is found through a global.
class WaitSet {
 public:
  virtual ~WaitSet() = default;
  /// The system objects of source from now on, in place of those before;
  /// an empty list hands none.
  virtual void SetSource(WaitSource source, std::vector<std::intptr_t> objects) = 0;
  /// The objects handed for source, as last set.
  virtual const std::vector<std::intptr_t>& Source(WaitSource source) const = 0;
  /// Sleeps as request says; why it ended. A signal that came before the
  /// call (a stop or a request still pending) ends it at once, and each
  /// child's end is told once.
  virtual Woken Wait(const WaitRequest& request) = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_WAIT_SET_H_
