// Reads the waiter's report channel on standard input and times the first
// firing of every matching window: for each window (the stamp up to its
// seconds), the moment its first "Event: now=" line arrives, measured from
// the start of the stamp's second. At the end of input it prints how many
// windows it saw, the median, p99 and largest offset in milliseconds and the
// firings per window, and on standard error every offset. Windows that began
// before the tool started are left out, since the waiter may have come up in
// the middle of one. For bench/idle.sh; not a part of the waiter.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "support/stamp.h"

namespace {

constexpr const char* kEventLine = "Event: now=";
// " 5-JAN-2027, 03:04:05" of the stamp.
constexpr std::size_t kStampSeconds = mavik::StampPlaceOf(mavik::StampField::kSecond).first +
                                      mavik::StampPlaceOf(mavik::StampField::kSecond).width;

double RealNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Seconds from the start of the stamp's second to the moment now, where
// stamp_second is the stamp's own second of the minute.
double OffsetFromStampSecond(double now, int stamp_second) {
  time_t whole = static_cast<time_t>(now);
  tm local{};
  localtime_r(&whole, &local);
  int behind = (local.tm_sec - stamp_second + 60) % 60;
  return behind + (now - static_cast<double>(whole));
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  // Nearest rank.
  std::size_t rank = static_cast<std::size_t>(p * static_cast<double>(v.size()) + 0.999999);
  if (rank < 1) rank = 1;
  if (rank > v.size()) rank = v.size();
  return v[rank - 1];
}

}  // namespace

int main() {
  const double started = RealNow();
  std::vector<double> offsets_ms;
  std::vector<int> firings;
  std::string window;
  bool counting = false;
  std::string line;
  while (std::getline(std::cin, line)) {
    const double now = RealNow();
    if (line.rfind(kEventLine, 0) != 0) continue;
    std::string stamp = line.substr(std::strlen(kEventLine));
    if (stamp.size() < kStampSeconds) continue;
    std::string this_window = stamp.substr(0, kStampSeconds);
    if (this_window == window) {
      if (counting) ++firings.back();
      continue;
    }
    window = this_window;
    const int second = (stamp[19] - '0') * 10 + (stamp[20] - '0');
    const double offset = OffsetFromStampSecond(now, second);
    counting = now - offset > started;
    if (!counting) continue;
    offsets_ms.push_back(offset * 1000.0);
    firings.push_back(1);
  }
  if (offsets_ms.empty()) {
    std::printf("windows 0\n");
    return 1;
  }
  double total_firings = 0;
  for (int f : firings) total_firings += f;
  std::printf("windows %zu median_ms %.2f p99_ms %.2f max_ms %.2f firings_per_window %.1f\n",
              offsets_ms.size(), Percentile(offsets_ms, 0.5), Percentile(offsets_ms, 0.99),
              Percentile(offsets_ms, 1.0), total_firings / static_cast<double>(firings.size()));
  // Every offset, in the order of the windows, for a look at the stragglers.
  std::fprintf(stderr, "offsets_ms");
  for (double offset : offsets_ms) std::fprintf(stderr, " %.2f", offset);
  std::fprintf(stderr, "\n");
  return 0;
}
