// Times how long the waiter takes to answer '?' while its passes run: it
// starts the waiter (argv[1], in the current directory) on a
// pseudo-terminal, waits for the banner, then N times (argv[2], 200 by
// default) types '?' at a random moment and waits for the list's header on
// the terminal. It prints the median, p99 and largest delay in
// milliseconds, then ends the waiter with ESC. For bench/key_latency.sh;
// not a part of the waiter.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

double NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Reads from fd into seen until it holds text after from; false after
// timeout_ms.
bool ReadUntil(int fd, std::string& seen, std::size_t from, const std::string& text,
               int timeout_ms) {
  const double end = NowMs() + timeout_ms;
  while (seen.find(text, from) == std::string::npos) {
    const double left = end - NowMs();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left) + 1) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  std::size_t rank = static_cast<std::size_t>(p * static_cast<double>(v.size()) + 0.999999);
  rank = std::clamp<std::size_t>(rank, 1, v.size());
  return v[rank - 1];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: key_latency WAITER [TIMES]\n");
    return 2;
  }
  const int times = argc > 2 ? std::atoi(argv[2]) : 200;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    execl(argv[1], argv[1], static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child < 0) return 1;
  std::string seen;
  if (!ReadUntil(master, seen, 0, "Started @ ", 30000)) return 1;
  const std::string header = "-[?]-------- INFORMATION.";
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> pause_us(50000, 250000);
  std::vector<double> delays;
  for (int i = 0; i < times; ++i) {
    usleep(static_cast<useconds_t>(pause_us(random)));
    const std::size_t from = seen.size();
    const double typed = NowMs();
    if (write(master, "?", 1) != 1) break;
    if (!ReadUntil(master, seen, from, header, 10000)) break;
    delays.push_back(NowMs() - typed);
  }
  if (write(master, "\x1b", 1) != 1) kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  if (delays.empty()) return 1;
  std::printf("answers %zu  median %.3f ms  p99 %.3f ms  max %.3f ms\n", delays.size(),
              Percentile(delays, 0.5), Percentile(delays, 0.99),
              *std::max_element(delays.begin(), delays.end()));
  return 0;
}
