#ifndef MAVIK_PLATFORM_TERMINAL_H_
#define MAVIK_PLATFORM_TERMINAL_H_

#include <cstdint>
#include <string_view>

namespace mavik {

/// Why a WaitUntil ended.
enum class WakeReason {
  kTime,      // the wall clock reached the instant
  kInput,     // a key can be read, or a stop or the list signal came
  kClockSet,  // the wall clock was set (or the machine resumed): plan again
  kChild,     // a child process ended: reap it, plan again
};

/// Screen, keyboard and pauses. The screen channel always reaches the
/// terminal; the report channel is standard output and follows redirection.
class Terminal {
 public:
  virtual ~Terminal() = default;

  /// Screen channel: the controlling terminal, else standard error;
  /// unbuffered. 0, or -errno. After the terminal has hung up, writes to it
  /// (screen and report alike) are dropped and count as a stop.
  virtual int WriteScreen(std::string_view text) = 0;
  /// Moves the screen cursor to column 1 of its row. 0, or -errno.
  virtual int ScreenToColumnOne() = 0;

  /// Report channel: standard output, written out at every line end.
  /// 0, or -errno.
  virtual int WriteReport(std::string_view text) = 0;
  /// Writes out anything the report channel still holds. 0, or -errno.
  virtual int FlushReport() = 0;
  /// Standard error, unbuffered: the runtime error line when standard output
  /// is what failed. 0, or -errno.
  virtual int WriteError(std::string_view text) = 0;

  /// True when a key can be read without waiting. Never blocks.
  virtual bool KeyWaiting() = 0;
  /// Takes one key code (0-255); a function or cursor key reads as 0 and then
  /// a second code. Only called when KeyWaiting() said true.
  virtual int ReadKey() = 0;

  /// Sleeps ms milliseconds; returns early when a stop signal arrives.
  virtual void Pause(int ms) = 0;
  /// Sleeps up to ms milliseconds, less when a key can be read or a signal
  /// arrives: true when it ended for a key (one waits already, it returns at
  /// once) or a signal, false when the time ran out.
  virtual bool WaitForInput(int ms) = 0;
  /// The pause between passes: sleeps ms milliseconds, less when a key can
  /// be read or a signal arrives (a stop, the list, a reload). The ms that
  /// were left then (at least 1), or 0 when the time ran out.
  virtual int PauseForKey(int ms) = 0;
  /// Sleeps until the wall clock reads instant_ns (a TimeReading's
  /// instant_ns, plus what is to be waited), or less: a key, a signal, a
  /// setting of the clock or a child's end wakes it at once. The instant is
  /// one on the wall clock, so time the process was stopped or the machine
  /// suspended never lengthens the sleep, and a clock set past it ends it.
  virtual WakeReason WaitUntil(std::int64_t instant_ns) = 0;

  /// Puts the keyboard in the waiter's raw mode (non-canonical, no echo).
  virtual void TakeKeyboard() = 0;
  /// Gives the terminal back its normal mode (while a command runs, at the end).
  virtual void ReleaseKeyboard() = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_TERMINAL_H_
