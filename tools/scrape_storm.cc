// Scrapes a loopback address over and over from many threads at once, for
// bench/metrics_storm.sh: scrape_storm PORT CLIENTS SECONDS [PATH]. Each
// client opens a connection of its own per scrape and reads the answer to
// its end. Prints the scrapes answered with 200 and those that were not.
// Loopback only: it never asks anything of another machine.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

bool ScrapeOnce(int port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buffer[16384];
    std::string head;
    for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
      if (head.size() < 16) head.append(buffer, static_cast<std::size_t>(got));
    }
    ok = head.rfind("HTTP/1.1 200", 0) == 0;
  }
  close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: scrape_storm PORT CLIENTS SECONDS [PATH]\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int clients = std::atoi(argv[2]);
  const int seconds = std::atoi(argv[3]);
  const std::string path = argc > 4 ? argv[4] : "/metrics";
  const std::string request = "GET " + path + " HTTP/1.0\r\nHost: storm\r\n\r\n";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::atomic<long> answered{0};
  std::atomic<long> failed{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      while (std::chrono::steady_clock::now() < end) {
        if (ScrapeOnce(port, request)) {
          ++answered;
        } else {
          ++failed;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::printf("answered %ld failed %ld\n", answered.load(), failed.load());
  return 0;
}
