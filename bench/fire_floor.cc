// The floor for the waiter's firing offsets: a program that sleeps with
// clock_nanosleep to the start of every second on the wall clock (an
// absolute deadline) and then writes an event line as the waiter does, so
// that tools/fire_offsets times both the same way. With --slack NS it first
// sets its timer slack (the default is the kernel's, 50 us). It also prints
// on standard error how late each wake itself was (median and p99). For
// bench/idle.sh; not a part of the waiter.

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

volatile std::sig_atomic_t stop = 0;
extern "C" void OnStop(int) { stop = 1; }

const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  std::size_t rank = static_cast<std::size_t>(p * static_cast<double>(v.size()) + 0.999999);
  if (rank < 1) rank = 1;
  if (rank > v.size()) rank = v.size();
  return v[rank - 1];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--slack") == 0) {
    prctl(PR_SET_TIMERSLACK, std::strtoul(argv[2], nullptr, 10), 0, 0, 0);
  }
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  std::vector<double> late_ms;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  timespec target{now.tv_sec + 1, 0};
  while (stop == 0) {
    if (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &target, nullptr) != 0) continue;
    clock_gettime(CLOCK_REALTIME, &now);
    late_ms.push_back(static_cast<double>(now.tv_sec - target.tv_sec) * 1e3 +
                      static_cast<double>(now.tv_nsec - target.tv_nsec) * 1e-6);
    tm local{};
    localtime_r(&target.tv_sec, &local);
    std::printf("Event: now=%2d-%s-%04d, %02d:%02d:%02d.00 floor\n", local.tm_mday,
                kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec);
    std::fflush(stdout);
    target.tv_sec += 1;
    clock_gettime(CLOCK_REALTIME, &now);
    if (target.tv_sec <= now.tv_sec) target.tv_sec = now.tv_sec + 1;  // stopped meanwhile
  }
  if (!late_ms.empty()) {
    std::fprintf(stderr, "floor wakes %zu late_median_ms %.3f late_p99_ms %.3f\n", late_ms.size(),
                 Percentile(late_ms, 0.5), Percentile(late_ms, 0.99));
  }
  return 0;
}
