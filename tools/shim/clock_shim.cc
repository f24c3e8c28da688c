// A preloaded library that moves a program's wall clock, for the tests of a
// clock that is set: MAVIK_SHIM_OFFSET_FILE names a file that holds how many
// milliseconds the wall clock (CLOCK_REALTIME, gettimeofday, time) is ahead
// of the real one. A thread looks at the file every 20 ms; when the number
// changes the clock moves, and a CLOCK_REALTIME timerfd armed with
// TFD_TIMER_CANCEL_ON_SET gives the program the system's notice of it: it
// becomes readable and its read fails with ECANCELED. Absolute timers are
// set on the real clock by the offset. Not a part of the waiter.

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using ClockGettime = int (*)(clockid_t, timespec*);
using TimerfdCreate = int (*)(int, int);
using TimerfdSettime = int (*)(int, int, const itimerspec*, itimerspec*);
using Read = ssize_t (*)(int, void*, size_t);

constexpr std::int64_t kNs = 1000000000;

std::atomic<std::int64_t> offset_ns{0};
std::atomic<int> timer_fd{-1};
std::atomic<bool> cancel_on_set{false};
std::atomic<bool> cancelled{false};

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

ClockGettime RealClockGettime() {
  static ClockGettime real = Next<ClockGettime>("clock_gettime");
  return real;
}
TimerfdSettime RealTimerfdSettime() {
  static TimerfdSettime real = Next<TimerfdSettime>("timerfd_settime");
  return real;
}
Read RealRead() {
  static Read real = Next<Read>("read");
  return real;
}

bool ReadOffset(const char* path, std::int64_t& ms) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[64] = {};
  ssize_t n = RealRead()(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  char* end = nullptr;
  ms = std::strtoll(text, &end, 10);
  return end != text;
}

void* Watch(void* path_arg) {
  const char* path = static_cast<const char*>(path_arg);
  for (;;) {
    std::int64_t ms = 0;
    if (ReadOffset(path, ms) && ms * 1000000 != offset_ns.load()) {
      offset_ns.store(ms * 1000000);
      const int fd = timer_fd.load();
      if (fd >= 0 && cancel_on_set.load()) {
        // The notice: readable at once, and the read says ECANCELED.
        cancelled.store(true);
        itimerspec now{};
        now.it_value.tv_nsec = 1;
        RealTimerfdSettime()(fd, 0, &now, nullptr);
      }
    }
    timespec pause{0, 20000000};
    nanosleep(&pause, nullptr);
  }
  return nullptr;
}

__attribute__((constructor)) void Start() {
  const char* path = std::getenv("MAVIK_SHIM_OFFSET_FILE");
  if (path == nullptr) return;
  std::int64_t ms = 0;
  if (ReadOffset(path, ms)) offset_ns.store(ms * 1000000);
  // The watcher takes no signal: they are the program's main thread's.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  pthread_t watcher;
  if (pthread_create(&watcher, nullptr, Watch, const_cast<char*>(path)) == 0) {
    pthread_detach(watcher);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void Shift(timespec& t, std::int64_t by) {
  std::int64_t ns = static_cast<std::int64_t>(t.tv_sec) * kNs + t.tv_nsec + by;
  t.tv_sec = static_cast<time_t>(ns / kNs);
  t.tv_nsec = static_cast<long>(ns % kNs);
}

bool IsWallClock(clockid_t clock) {
  return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE;
}

}  // namespace

extern "C" {

int clock_gettime(clockid_t clock, timespec* t) {
  const int result = RealClockGettime()(clock, t);
  if (result == 0 && IsWallClock(clock)) Shift(*t, offset_ns.load());
  return result;
}

int gettimeofday(struct timeval* tv, void* /*zone*/) {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  tv->tv_sec = t.tv_sec;
  tv->tv_usec = t.tv_nsec / 1000;
  return 0;
}

time_t time(time_t* out) {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  if (out != nullptr) *out = t.tv_sec;
  return t.tv_sec;
}

int timerfd_create(int clock, int flags) {
  static TimerfdCreate real = Next<TimerfdCreate>("timerfd_create");
  const int fd = real(clock, flags);
  if (fd >= 0 && clock == CLOCK_REALTIME) timer_fd.store(fd);
  return fd;
}

int timerfd_settime(int fd, int flags, const itimerspec* value, itimerspec* old) {
  if (fd != timer_fd.load() || (flags & TFD_TIMER_ABSTIME) == 0) {
    return RealTimerfdSettime()(fd, flags, value, old);
  }
  // Arming anew forgets a notice, as the kernel's timer does.
  cancelled.store(false);
  cancel_on_set.store((flags & TFD_TIMER_CANCEL_ON_SET) != 0);
  itimerspec real_value = *value;
  if (real_value.it_value.tv_sec != 0 || real_value.it_value.tv_nsec != 0) {
    Shift(real_value.it_value, -offset_ns.load());
    if (real_value.it_value.tv_sec < 0) real_value.it_value = timespec{0, 1};
  }
  return RealTimerfdSettime()(fd, flags & ~TFD_TIMER_CANCEL_ON_SET, &real_value, old);
}

ssize_t read(int fd, void* buffer, size_t size) {
  if (fd >= 0 && fd == timer_fd.load() && cancelled.exchange(false)) {
    std::uint64_t expirations = 0;
    RealRead()(fd, &expirations, sizeof expirations);
    errno = ECANCELED;
    return -1;
  }
  return RealRead()(fd, buffer, size);
}

}  // extern "C"
