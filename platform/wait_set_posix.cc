// The wait between passes on POSIX: one ppoll over the descriptors the
// services handed in and the wall-clock timer, with every signal held back
// from the looks at the flags to the sleep, which lets them in again.

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/timerfd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/program_end.h"
#include "platform/services.h"
#include "platform/wait_set.h"

namespace mavik {

namespace {

constexpr std::int64_t kNsPerSecond = 1000000000;
// Without a wall-clock timer the wall clock is looked at this often, so a
// clock set forward past the instant is seen within it.
constexpr std::int64_t kWallLookNs = 60 * kNsPerSecond;

std::int64_t NowNs(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

timespec ToTimespec(std::int64_t ns) {
  if (ns < 0) ns = 0;
  return timespec{static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
}

constexpr std::size_t SourceIndex(WaitSource source) { return static_cast<std::size_t>(source); }
constexpr std::size_t kSources = SourceIndex(WaitSource::kChildren) + 1;

class PosixWaitSet final : public WaitSet {
 public:
  explicit PosixWaitSet(ProgramEnd& end) : end_(end), seen_child_ends_(end.ChildEndCount()) {}
  ~PosixWaitSet() override {
    if (timer_fd_ >= 0) ::close(timer_fd_);
  }
  PosixWaitSet(const PosixWaitSet&) = delete;
  PosixWaitSet& operator=(const PosixWaitSet&) = delete;

  void SetSource(WaitSource source, std::vector<std::intptr_t> objects) override {
    sources_[SourceIndex(source)] = std::move(objects);
  }
  const std::vector<std::intptr_t>& Source(WaitSource source) const override {
    return sources_[SourceIndex(source)];
  }

  Woken Wait(const WaitRequest& request) override {
    const bool wall = request.wall_instant_ns != WaitRequest::kNoInstant;
    const std::int64_t deadline_ns =
        request.timeout_ns < 0 ? -1 : NowNs(CLOCK_MONOTONIC) + request.timeout_ns;
    bool timer = false;
    if (wall) {
      bool clock_was_set = false;
      timer = ArmTimer(request.wall_instant_ns, clock_was_set);
      if (clock_was_set) return Woken::kClockSet;
    }
    for (;;) {
      std::int64_t left_ns = -1;
      if (deadline_ns >= 0) {
        left_ns = deadline_ns - NowNs(CLOCK_MONOTONIC);
        if (left_ns <= 0) return Woken::kTimeout;
      }
      if (wall && !timer) {
        // The wall clock looked at by hand: a setting of it is not seen
        // until the next look.
        const std::int64_t wall_left = request.wall_instant_ns - NowNs(CLOCK_REALTIME);
        if (wall_left <= 0) return Woken::kWallTime;
        const std::int64_t look = std::min(wall_left, kWallLookNs);
        if (left_ns < 0 || look < left_ns) left_ns = look;
      }

      sigset_t all;
      sigset_t before;
      sigfillset(&all);
      ::pthread_sigmask(SIG_BLOCK, &all, &before);
      if (const Woken* flagged = Flagged(request)) {
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return *flagged;
      }
      // The descriptors of this wait, each with the reason it wakes for.
      polls_.clear();
      reasons_.clear();
      if (request.keyboard) Add(WaitSource::kKeyboard, Woken::kKeyboard);
      if (request.watch) Add(WaitSource::kConfigWatch, Woken::kWatch);
      if (timer) {
        polls_.push_back(pollfd{timer_fd_, POLLIN, 0});
        reasons_.push_back(Woken::kWallTime);
      }
      const int child_ends_before = end_.ChildEndCount();
      const timespec timeout = ToTimespec(left_ns);
      const int ready =
          ::ppoll(polls_.data(), polls_.size(), left_ns < 0 ? nullptr : &timeout, &before);
      const int error = errno;
      ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
      if (ready < 0 && error == EINTR) {
        if (const Woken* flagged = Flagged(request)) return *flagged;
        // A child's end the caller leaves for later: the same wait goes on.
        // Any other signal with a handler ends it.
        if (end_.ChildEndCount() != child_ends_before) continue;
        return Woken::kSignal;
      }
      if (ready < 0) return Woken::kFailed;
      if (ready == 0) {
        if (wall && !timer && NowNs(CLOCK_REALTIME) >= request.wall_instant_ns) {
          return Woken::kWallTime;
        }
        continue;  // the loop's head tells the timeout from an early wake
      }
      for (std::size_t i = 0; i < polls_.size(); ++i) {
        if (polls_[i].revents == 0) continue;
        if (reasons_[i] != Woken::kWallTime) return reasons_[i];
        std::uint64_t expirations = 0;
        const ssize_t n = ::read(timer_fd_, &expirations, sizeof expirations);
        if (n < 0 && errno == ECANCELED) return Woken::kClockSet;
        if (n == static_cast<ssize_t>(sizeof expirations)) return Woken::kWallTime;
      }
    }
  }

 private:
  void Add(WaitSource source, Woken reason) {
    for (std::intptr_t object : sources_[SourceIndex(source)]) {
      if (object < 0) continue;
      polls_.push_back(pollfd{static_cast<int>(object), POLLIN, 0});
      reasons_.push_back(reason);
    }
  }

  // What the signal flags say the wait should end for, if anything: a stop
  // or a request first, then a child's end (once for each change).
  const Woken* Flagged(const WaitRequest& request) {
    static constexpr Woken kSignal = Woken::kSignal;
    static constexpr Woken kChild = Woken::kChild;
    if (end_.StopRequested() || end_.RequestPending()) return &kSignal;
    if (!request.children) return nullptr;
    const int child_ends = end_.ChildEndCount();
    if (child_ends == seen_child_ends_) return nullptr;
    seen_child_ends_ = child_ends;
    return &kChild;
  }

  // Sets the wall-clock timer to go off at instant_ns, cancelled by any
  // setting of the clock (and so by a resume). False where there is no such
  // timer. clock_was_set: the clock was set since the last wait, a notice
  // that arming anew would lose.
  bool ArmTimer(std::int64_t instant_ns, bool& clock_was_set) {
    clock_was_set = false;
#ifdef __linux__
    if (timer_fd_ == kNoTimer) {
      timer_fd_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
      if (timer_fd_ < 0) timer_fd_ = kTimerRefused;
    }
    if (timer_fd_ < 0) return false;
    std::uint64_t expirations = 0;
    clock_was_set = ::read(timer_fd_, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
    // A zero would disarm the timer; a moment that has passed goes off at
    // once.
    if (instant_ns < 1) instant_ns = 1;
    itimerspec when{};
    when.it_value = ToTimespec(instant_ns);
    return ::timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when,
                             nullptr) == 0;
#else
    (void)instant_ns;
    return false;
#endif
  }

  ProgramEnd& end_;
  std::array<std::vector<std::intptr_t>, kSources> sources_;
  std::vector<pollfd> polls_;
  std::vector<Woken> reasons_;
  int seen_child_ends_;                // the end's ChildEndCount when a child's end was last told
  static constexpr int kNoTimer = -1;  // not made yet
  static constexpr int kTimerRefused = -2;  // the system has none to give
  int timer_fd_ = kNoTimer;
};

}  // namespace

std::unique_ptr<WaitSet> MakeNativeWaitSet(ProgramEnd& end) {
  return std::make_unique<PosixWaitSet>(end);
}

}  // namespace mavik
