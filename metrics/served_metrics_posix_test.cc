// The server in the test's own process, so that its threads are seen to
// start, answer and end cleanly (under the sanitizers too).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "metrics/start_metrics.h"
#include "program/store_access.h"
#include "support/record_identity.h"
#include "support/text.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

// Leaving the port at zero makes bind pick an unused loopback port, and getsockname reads the
// choice back. The socket is closed again, so the number is only a hint that the server must bind
// for itself.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  close(fd);
  return ntohs(a.sin_port);
}

// The whole answer to a GET, or empty when nobody answered.
std::string Get(int port, const std::string& path) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string raw;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
    // MSG_NOSIGNAL turns a write to a connection the server has already closed into an error;
    // otherwise SIGPIPE would end the test process.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[4096];
    // The answer's length is not parsed: reading goes on until the server closes the connection,
    // or recv fails.
    for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
      raw.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  return raw;
}

// The store takes a key and its value as two texts in a row, so the order of the two appends
// matters.
void Add(TestProgram& t, std::string_view key, std::string_view value) {
  AppendStoreText(t.program, UpperText(ShortString(key)));
  AppendStoreText(t.program, ShortString(value));
}

TEST(ServedMetricsTest, ServesUntilTheShutdownSequenceEnds) {
  if (!MetricsBuilt()) GTEST_SKIP() << "this build serves no metrics";
  TestProgram t;
  const int port = FreePort();
  Add(t, "logfile", "");
  // Two entries for one key: the scrapes below succeed only if the later one is served.
  Add(t, "metrics", "127.0.0.1:1");
  Add(t, "metrics", "127.0.0.1:" + std::to_string(port));
  Add(t, "wait", "?5-JAN-2027, 12:00:00 tick");
  std::unique_ptr<MetricsSink> sink = StartMetrics(t.program, NoPreparedRecords());
  ASSERT_NE(sink, nullptr);
  ASSERT_EQ(t.program.metrics, sink.get());

  const std::string first = Get(port, "/metrics");
  EXPECT_EQ(first.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << first;
  EXPECT_NE(first.find("\nmavik_build_info{version=\"1.03\"} 1\n"), std::string::npos) << first;
  const std::string record = RecordIdentity("?5-JAN-2027, 12:00:00 tick").str();
  // The leading newline ties the match to the start of a line. The pattern label takes the
  // record's first two words; with no parameters after it, "tick" is both action and command.
  EXPECT_NE(first.find("\nmavik_record_info{record=\"" + record +
                       "\",position=\"1\",pattern=\"?5-JAN-2027, 12:00:00\",action=\"tick\","
                       "command=\"tick\"} 1\n"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("\nmavik_record_runs_total{record=\"" + record + "\"} 0\n"),
            std::string::npos)
      << first;

  // Scrapes from many threads while the loop goes on telling its events.
  std::atomic<int> answered{0};
  std::vector<std::thread> scrapers;
  for (int i = 0; i < 8; ++i) {
    scrapers.emplace_back([&] {
      for (int j = 0; j < 10; ++j) {
        if (Get(port, "/metrics").rfind("HTTP/1.1 200", 0) == 0) ++answered;
      }
    });
  }
  // One thread tells all the events, as WaiterMetrics requires: it keeps running_record_ without a
  // lock and fills log file slots for a single writer.
  for (int i = 0; i < 2000; ++i) {
    sink->PassBegun();
    sink->LogWritten("log" + std::to_string(i % 100));
    // Runs side by side starting and ending.
    sink->RecordRunStarted(1);
    sink->CommandsRunning(i % 3);
    sink->RecordRunning(1, i % 2 == 0);
    sink->WindowSkipped(1);
    sink->RecordRunEnded(1, RunResult{});
  }
  // The scrapers hold references to locals here, and the count is final only once all have joined:
  // 8 threads times 10 scrapes is 80.
  for (std::thread& s : scrapers) s.join();
  EXPECT_EQ(answered.load(), 80);
  const std::string after = Get(port, "/metrics");
  EXPECT_NE(after.find("\nmavik_passes_total 2000\n"), std::string::npos);
  const std::size_t skipped = after.find("\nmavik_record_skipped_windows_total{");
  ASSERT_NE(skipped, std::string::npos) << after;
  const std::string skipped_line =
      after.substr(skipped + 1, after.find('\n', skipped + 1) - skipped - 1);
  EXPECT_EQ(skipped_line.substr(skipped_line.rfind(' ') + 1), "2000") << skipped_line;
  // A gauge keeps its last value: the loop ends at i = 1999, and 1999 % 3 is 1.
  EXPECT_NE(after.find("\nmavik_command_running 1\n"), std::string::npos) << after;

  const std::string live = Get(port, "/healthz");
  EXPECT_EQ(live.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << live;
  EXPECT_EQ(live.substr(live.find("\r\n\r\n") + 4), "ok\n");

  // Beginning the shutdown only changes the health answer; the server keeps listening until
  // ShutdownEnded, after which the connection is refused and Get returns empty.
  sink->ShutdownBegun();
  const std::string ending = Get(port, "/healthz");
  EXPECT_EQ(ending.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << ending;
  EXPECT_EQ(ending.substr(ending.find("\r\n\r\n") + 4), "shutting down\n");
  sink->ShutdownEnded();
  EXPECT_EQ(Get(port, "/healthz"), "");
  // The sink is declared after t and so destroyed first; the program must not keep pointing at it.
  t.program.metrics = &NoMetrics();
}

}  // namespace
}  // namespace mavik
