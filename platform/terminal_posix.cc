// The screen, the report channel and the keyboard on a POSIX terminal.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/program_end.h"
#include "platform/services.h"
#include "platform/terminal.h"
#include "platform/terminal_buffers.h"
#include "platform/wait_set.h"

namespace mavik {

namespace {

constexpr int kEsc = 0x1B;
// A terminal sends the bytes of one key's escape sequence together; an ESC
// with nothing behind it for this long was the ESC key itself.
constexpr auto kEscapeTimeout = std::chrono::milliseconds(30);
// Longer than any key sequence a terminal sends; a run of parameter bytes
// beyond it is garbage and ends the sequence.
constexpr std::size_t kMaxSequence = 16;
constexpr std::int64_t kNsPerSecond = 1000000000;
#ifdef __linux__
// The timer slack of the waiter's own sleeps: the kernel may otherwise end
// a pause or a poll's timeout 50 us late, to bunch wakeups together. (The
// wall-clock timer of a wait has none.)
constexpr unsigned long kTimerSlackNs = 1000;
#endif

// Writes all of text to fd, riding out interrupted and short writes.
int WriteAll(int fd, const char* text, std::size_t n) {
  while (n > 0) {
    ssize_t written = ::write(fd, text, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // An inherited non-blocking descriptor: wait until it takes more.
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, -1);
        continue;
      }
      return -errno;
    }
    text += written;
    n -= static_cast<std::size_t>(written);
  }
  return 0;
}

// The scan code of a cursor or function key, as a DOS keyboard gives it
// behind the 0; the waiter drops the pair, but a faithful code costs nothing.
struct ScanCode {
  int key;  // a final byte, or the number before '~'
  int scan;
};

constexpr ScanCode kScanCodeOfFinal[] = {
    {'A', 72},  // up
    {'B', 80},  // down
    {'C', 77},  // right
    {'D', 75},  // left
    {'H', 71},  // home
    {'F', 79},  // end
    {'P', 59},  // F1
    {'Q', 60},  // F2
    {'R', 61},  // F3
    {'S', 62},  // F4
};

constexpr ScanCode kScanCodeOfNumber[] = {
    {1, 71},   {7, 71},                                            // home
    {2, 82},                                                       // insert
    {3, 83},                                                       // delete
    {4, 79},   {8, 79},                                            // end
    {5, 73},                                                       // page up
    {6, 81},                                                       // page down
    {11, 59},  {12, 60},  {13, 61}, {14, 62},                      // F1-F4
    {15, 63},  {17, 64},  {18, 65}, {19, 66}, {20, 67}, {21, 68},  // F5-F10
    {23, 133}, {24, 134},                                          // F11, F12
};

template <std::size_t N>
int ScanCodeIn(const ScanCode (&table)[N], int key) {
  for (const ScanCode& entry : table) {
    if (entry.key == key) return entry.scan;
  }
  return 0;
}

int ScanCodeOfFinal(char final_byte, int number) {
  if (final_byte == '~') return ScanCodeIn(kScanCodeOfNumber, number);
  return ScanCodeIn(kScanCodeOfFinal, final_byte);
}

class PosixTerminal final : public Terminal {
 public:
  PosixTerminal(ProgramEnd& end, std::unique_ptr<WaitSet> own_waits, WaitSet* waits)
      : end_(end),
        own_waits_(std::move(own_waits)),
        waits_(waits != nullptr ? *waits : *own_waits_) {
    screen_fd_ = ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (screen_fd_ < 0) screen_fd_ = STDERR_FILENO;
    keyboard_is_terminal_ = ::isatty(STDIN_FILENO) == 1;
    waits_.SetSource(WaitSource::kKeyboard, {STDIN_FILENO});
#ifdef __linux__
    ::prctl(PR_SET_TIMERSLACK, kTimerSlackNs, 0, 0, 0);
#endif
  }
  ~PosixTerminal() override {
    ReleaseKeyboard();
    if (screen_fd_ != STDERR_FILENO) ::close(screen_fd_);
    waits_.SetSource(WaitSource::kKeyboard, {});
  }
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  int WriteScreen(std::string_view text) override {
    if (screen_hung_up_) return 0;
    return AfterWrite(screen_fd_, screen_hung_up_, WriteAll(screen_fd_, text.data(), text.size()));
  }
  int ScreenToColumnOne() override { return WriteScreen("\r"); }

  int WriteReport(std::string_view text) override { return report_.Add(text) ? FlushReport() : 0; }
  int FlushReport() override {
    if (report_hung_up_) {
      report_.Clear();
      return 0;
    }
    const std::string& text = report_.text();
    int error = AfterWrite(STDOUT_FILENO, report_hung_up_,
                           WriteAll(STDOUT_FILENO, text.data(), text.size()));
    report_.Clear();
    return error;
  }

  int WriteError(std::string_view text) override {
    return WriteAll(STDERR_FILENO, text.data(), text.size());
  }

  bool KeyWaiting() override {
    Fill();
    return !keys_.empty();
  }
  int ReadKey() override {
    Fill();
    return keys_.Take();
  }

  void Pause(int ms) override {
    if (ms <= 0) return;
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    // An absolute deadline, so a signal that is not a stop (a child's end,
    // a resize) only resumes the same sleep instead of lengthening it.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
      if (end_.StopRequested()) return;
    }
  }

  bool WaitForInput(int ms) override {
    WaitRequest request;
    request.children = false;  // left for the next WaitUntil to report
    return WaitFor(ms, request) != Woken::kTimeout;
  }

  int PauseForKey(int ms) override {
    // Only a key or a signal ends it: a change to the configuration and a
    // child's end are taken at their usual places after the pause.
    WaitRequest request;
    request.watch = false;
    request.children = false;
    const SteadyClock::time_point start = SteadyClock::now();
    if (WaitFor(ms, request) == Woken::kTimeout) return 0;
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start);
    const int left = ms - static_cast<int>(spent.count());
    return left > 0 ? left : 1;
  }

  WakeReason WaitUntil(std::int64_t instant_ns) override {
    Fill();
    if (!keys_.empty()) return WakeReason::kInput;
    for (;;) {
      // No timeout but an ESC's, which becomes a key once its time is up:
      // the timer alone ends the sleep, on the wall clock.
      WaitRequest request;
      request.wall_instant_ns = instant_ns;
      request.keyboard = !input_ended_;
      if (!pending_.empty()) request.timeout_ns = EscapeLeftNs();
      switch (waits_.Wait(request)) {
        case Woken::kWallTime:
          return WakeReason::kTime;
        case Woken::kClockSet:
          return WakeReason::kClockSet;
        case Woken::kChild:
          return WakeReason::kChild;
        case Woken::kSignal:
        case Woken::kWatch:
          // A stop or the list, which the logic takes from here; a change in
          // a watched configuration folder, which the pass after it takes.
          return WakeReason::kInput;
        case Woken::kFailed:
          return SleepWithoutWaitSet(instant_ns);
        case Woken::kKeyboard:
        case Woken::kTimeout:
          break;
      }
      Fill();
      if (!keys_.empty()) return WakeReason::kInput;
    }
  }

  void TakeKeyboard() override {
    if (!keyboard_is_terminal_) return;
    // The mode is saved once, on the first take: a command that leaves the
    // terminal changed must not change what the end restores.
    if (!saved_valid_) {
      if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
      saved_valid_ = true;
    }
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) taken_ = true;
  }
  void ReleaseKeyboard() override {
    if (!taken_) return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    taken_ = false;
  }

 private:
  using SteadyClock = std::chrono::steady_clock;

  // EIO from a terminal is its hang-up (the ssh session dropped): nobody can
  // read that channel any more, so it takes everything silently from now on,
  // and the hang-up ends the waiter as SIGHUP does.
  int AfterWrite(int fd, bool& hung_up, int result) {
    if (result != -EIO) return result;
    // A terminal that has hung up answers even the test for a terminal with
    // EIO; anything else (a disk) says ENOTTY and its EIO is an error.
    errno = 0;
    if (::isatty(fd) != 1 && errno != EIO) return result;
    hung_up = true;
    end_.RequestStop();
    return 0;
  }

  std::int64_t EscapeLeftNs() const {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
        last_input_ + kEscapeTimeout - SteadyClock::now());
    return left.count() < 0 ? 0 : left.count();
  }

  // Sleeps up to ms or until a key can be read or the request's other
  // sources wake it: kTimeout when the time ran out, kKeyboard for a key,
  // else what woke it.
  Woken WaitFor(int ms, WaitRequest request) {
    Fill();
    if (!keys_.empty()) return Woken::kKeyboard;
    const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const SteadyClock::time_point now = SteadyClock::now();
      if (now >= deadline) return Woken::kTimeout;
      std::int64_t left =
          std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
      // An ESC with nothing behind it becomes a key once its time is up.
      if (!pending_.empty()) left = std::min(left, EscapeLeftNs());
      request.timeout_ns = left;
      // At the end of the input there is nothing to wait for but the rest.
      request.keyboard = request.keyboard && !input_ended_;
      const Woken woken = waits_.Wait(request);
      switch (woken) {
        case Woken::kKeyboard:
        case Woken::kTimeout:
          Fill();
          if (!keys_.empty()) return Woken::kKeyboard;
          continue;
        case Woken::kFailed:
          // The input cannot be waited on: sleep the time out as a pause does.
          Pause(static_cast<int>(
              std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count()));
          return Woken::kTimeout;
        default:
          return woken;
      }
    }
  }

  // The wait set would not wait: a wait for input as long as the wall clock
  // says is left, which a setting of the clock does not shorten.
  WakeReason SleepWithoutWaitSet(std::int64_t instant_ns) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t left_ns =
        instant_ns - (static_cast<std::int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec);
    if (left_ns <= 0) return WakeReason::kTime;
    const int ms = static_cast<int>(std::min<std::int64_t>((left_ns + 999999) / 1000000, 60000));
    Pause(ms);
    return end_.StopRequested() ? WakeReason::kInput : WakeReason::kTime;
  }

  // Reads whatever standard input holds now, without waiting, and decodes
  // it into keys.
  void Fill() {
    if (!input_ended_) {
      pollfd p{STDIN_FILENO, POLLIN, 0};
      while (::poll(&p, 1, 0) == 1) {
        char buffer[256];
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          // End of input (or a terminal hung up): quiet for good, rather
          // than finding the same end on every test of the keyboard.
          if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) input_ended_ = true;
          break;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
        last_input_ = SteadyClock::now();
        if (static_cast<std::size_t>(n) < sizeof buffer) break;
      }
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL) && !(p.revents & POLLIN)) {
        input_ended_ = true;
      }
    }
    Decode();
  }

  void Decode() {
    if (!keyboard_is_terminal_) {
      // From a pipe or a file every byte is a key as it stands.
      for (unsigned char c : pending_) keys_.Push(c);
      pending_.clear();
      return;
    }
    std::size_t i = 0;
    while (i < pending_.size()) {
      unsigned char c = static_cast<unsigned char>(pending_[i]);
      if (c != kEsc) {
        keys_.Push(c);
        ++i;
        continue;
      }
      std::size_t used = 0;
      int scan = 0;
      SequenceResult result = DecodeSequence(i, used, scan);
      if (result == SequenceResult::kIncomplete) {
        bool stale = input_ended_ || SteadyClock::now() - last_input_ >= kEscapeTimeout;
        if (!stale) break;  // the rest of the sequence may still be coming
        if (used == 1) {
          keys_.Push(kEsc);
        } else {
          keys_.Push(0);  // a cut-off sequence is no key worth acting on
          keys_.Push(0);
        }
        i += used;
      } else if (result == SequenceResult::kLoneEsc) {
        keys_.Push(kEsc);
        i += 1;
      } else {
        keys_.Push(0);
        keys_.Push(scan);
        i += used;
      }
    }
    pending_.erase(0, i);
  }

  enum class SequenceResult { kKey, kLoneEsc, kIncomplete };

  // Looks at the escape sequence that starts at pending_[start] (an ESC).
  // used is how many bytes it has; scan the key's code when complete.
  SequenceResult DecodeSequence(std::size_t start, std::size_t& used, int& scan) {
    const std::size_t left = pending_.size() - start;
    used = 1;
    if (left < 2) return SequenceResult::kIncomplete;
    char introducer = pending_[start + 1];
    if (introducer == 'O') {
      used = 2;
      if (left < 3) return SequenceResult::kIncomplete;
      used = 3;
      scan = ScanCodeOfFinal(pending_[start + 2], 0);
      return SequenceResult::kKey;
    }
    if (introducer != '[') return SequenceResult::kLoneEsc;
    // ESC [ parameters (0x30-0x3F), intermediates (0x20-0x2F), final (0x40-0x7E).
    int number = 0;
    bool first_number = true;
    for (std::size_t j = start + 2; j < pending_.size(); ++j) {
      unsigned char b = static_cast<unsigned char>(pending_[j]);
      used = j - start + 1;
      if (b >= 0x40 && b <= 0x7E) {
        scan = ScanCodeOfFinal(static_cast<char>(b), number);
        return SequenceResult::kKey;
      }
      if (b < 0x20 || b > 0x3F || used >= kMaxSequence) {
        // Not a sequence after all: drop what was read of it, keep this byte.
        used -= 1;
        scan = 0;
        return SequenceResult::kKey;
      }
      if (b == ';') first_number = false;
      if (first_number && b >= '0' && b <= '9' && number < 1000) number = number * 10 + (b - '0');
    }
    used = pending_.size() - start;
    return SequenceResult::kIncomplete;
  }

  int screen_fd_ = STDERR_FILENO;
  bool keyboard_is_terminal_ = false;
  bool screen_hung_up_ = false;
  bool report_hung_up_ = false;
  bool saved_valid_ = false;
  bool taken_ = false;
  termios saved_{};
  ReportBuffer report_;
  ProgramEnd& end_;      // a pause ends early once a stop is pending
  std::string pending_;  // bytes read but not yet decoded
  KeyQueue keys_;
  bool input_ended_ = false;
  SteadyClock::time_point last_input_{};
  std::unique_ptr<WaitSet> own_waits_;  // when none was handed in
  WaitSet& waits_;                      // where every wait sleeps
};

}  // namespace

std::unique_ptr<Terminal> MakeNativeTerminal(ProgramEnd& end, WaitSet& waits) {
  return std::make_unique<PosixTerminal>(end, nullptr, &waits);
}

std::unique_ptr<Terminal> MakeNativeTerminal(ProgramEnd& end) {
  return std::make_unique<PosixTerminal>(end, MakeNativeWaitSet(end), nullptr);
}

}  // namespace mavik
