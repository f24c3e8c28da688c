// The metrics key end to end: the real waiter serving /metrics and /healthz
// on loopback, read back over HTTP by the test and by a real Prometheus
// server, and the addresses it takes or refuses.

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "metrics/start_metrics.h"
#include "tests/e2e/harness.h"

namespace mavik::e2e {
namespace {

const std::string kFakedClockBinary = MAVIK_TOOLS_DIR "/mavik_at";
constexpr int kCeilingMs = 60000;

// Waits for the condition; false after the ceiling.
bool WaitUntil(const std::function<bool()>& condition, int ceiling_ms = kCeilingMs) {
  return Eventually(condition, ceiling_ms);
}

bool HasIpv6Loopback() {
  const int fd = socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

struct HttpReply {
  int status = 0;  // 0: no answer
  std::string body;
};

// One GET over a connection of its own; HTTP/1.0, so the server closes it.
HttpReply Get(const std::string& host, int port, const std::string& path) {
  HttpReply reply;
  const bool v6 = host.find(':') != std::string::npos;
  const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return reply;
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  int connected = -1;
  if (v6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET6, host.c_str(), &a.sin6_addr);
    connected = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    connected = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  if (connected != 0) {
    close(fd);
    return reply;
  }
  const std::string request = "GET " + path + " HTTP/1.0\r\nHost: test\r\n\r\n";
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    close(fd);
    return reply;
  }
  std::string raw;
  char buffer[4096];
  for (;;) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  const std::size_t head_end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.", 0) != 0 || head_end == std::string::npos) return reply;
  reply.status = std::atoi(raw.c_str() + raw.find(' ') + 1);
  reply.body = raw.substr(head_end + 4);
  return reply;
}

// The text exposition format read back: each family's type, and samples
// with their labels (escapes undone).
struct Sample {
  std::string name;
  std::map<std::string, std::string> labels;
  double value = 0;
};
struct Exposition {
  std::map<std::string, std::string> types;
  std::vector<Sample> samples;
  bool well_formed = true;

  // The one sample of name whose labels include these; nullopt for none.
  // A position stands for the record at that place in the list, found
  // through the records' info.
  std::optional<double> Value(const std::string& name,
                              std::map<std::string, std::string> labels = {}) const {
    auto position = labels.find("position");
    if (name != "mavik_record_info" && position != labels.end()) {
      for (const Sample& s : samples) {
        auto at = s.labels.find("position");
        if (s.name == "mavik_record_info" && at != s.labels.end() &&
            at->second == position->second) {
          labels["record"] = s.labels.at("record");
        }
      }
      labels.erase("position");
      if (labels.find("record") == labels.end()) return std::nullopt;
    }
    std::optional<double> found;
    for (const Sample& s : samples) {
      if (s.name != name) continue;
      bool all = true;
      for (const auto& [k, v] : labels) {
        auto it = s.labels.find(k);
        if (it == s.labels.end() || it->second != v) all = false;
      }
      if (all) found = s.value;
    }
    return found;
  }
};

Exposition Parse(const std::string& text) {
  Exposition e;
  for (const std::string& line : SplitLines(text)) {
    if (line.empty()) continue;
    if (line.rfind("# TYPE ", 0) == 0) {
      const std::size_t space = line.find(' ', 7);
      e.types[line.substr(7, space - 7)] = line.substr(space + 1);
      continue;
    }
    if (line[0] == '#') continue;
    Sample s;
    std::size_t i = 0;
    while (i < line.size() && line[i] != '{' && line[i] != ' ') ++i;
    s.name = line.substr(0, i);
    if (i < line.size() && line[i] == '{') {
      ++i;
      while (i < line.size() && line[i] != '}') {
        const std::size_t eq = line.find('=', i);
        if (eq == std::string::npos || eq + 1 >= line.size() || line[eq + 1] != '"') {
          e.well_formed = false;
          return e;
        }
        const std::string key = line.substr(i, eq - i);
        std::string value;
        std::size_t j = eq + 2;
        for (; j < line.size() && line[j] != '"'; ++j) {
          if (line[j] == '\\' && j + 1 < line.size()) {
            ++j;
            value += line[j] == 'n' ? '\n' : line[j];
          } else {
            value += line[j];
          }
        }
        s.labels[key] = value;
        i = j + 1;
        if (i < line.size() && line[i] == ',') ++i;
      }
      ++i;
    }
    if (i >= line.size() || line[i] != ' ') {
      e.well_formed = false;
      return e;
    }
    const std::string number = line.substr(i + 1);
    if (number == "+Inf") {
      s.value = INFINITY;
    } else if (number == "-Inf") {
      s.value = -INFINITY;
    } else {
      char* end = nullptr;
      s.value = std::strtod(number.c_str(), &end);
      if (end == number.c_str()) e.well_formed = false;
    }
    e.samples.push_back(std::move(s));
  }
  return e;
}

Exposition Scrape(int port, const std::string& host = "127.0.0.1") {
  const HttpReply reply = Get(host, port, "/metrics");
  Exposition e = Parse(reply.body);
  if (reply.status != 200) e.well_formed = false;
  return e;
}

// The record at place k of the list.
std::map<std::string, std::string> Record(const std::string& k) { return {{"position", k}}; }

// The faked clock's start for most tests: in UTC, six and a half seconds
// into the minute the records aim at.
constexpr const char* kStart = "2027-01-05 12:00:06.50";

MavikOptions FakedClock(const char* at = kStart) {
  MavikOptions options;
  options.binary = kFakedClockBinary;
  options.env["MAVIK_AT"] = at;
  options.env["TZ"] = "UTC";
  return options;
}

// Runs a program with its arguments in dir; its standard output.
std::string Output(const TempDir& dir, const std::string& command) {
  const std::string line = "cd '" + dir.path() + "' && { TZ=UTC " + command + "; } >cmd.out 2>&1";
  if (std::system(line.c_str()) == -1) return {};
  return dir.Read("cmd.out");
}

int CountSockets(pid_t pid) {
  int sockets = 0;
  const std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = opendir(fd_dir.c_str());
  if (d == nullptr) return -1;
  while (dirent* entry = readdir(d)) {
    char target[256];
    const std::string path = fd_dir + "/" + entry->d_name;
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (std::strncmp(target, "socket:", 7) == 0) ++sockets;
  }
  closedir(d);
  return sockets;
}

int CountThreads(pid_t pid) {
  const std::string status = [&] {
    TempDir none;
    return Output(none, "cat /proc/" + std::to_string(pid) + "/status");
  }();
  const std::size_t at = status.find("Threads:");
  return at == std::string::npos ? -1 : std::atoi(status.c_str() + at + 8);
}

class MetricsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MAVIK_HAVE_METRICS) GTEST_SKIP() << "this build serves no metrics";
    port_ = FreePort();
    ASSERT_GT(port_, 0);
    dir_.Write("mavik.log", "");
  }
  std::string MetricsLine() const { return "metrics=127.0.0.1:" + std::to_string(port_); }

  TempDir dir_;
  int port_ = 0;
};

// One waiter shows everything a pass can tell: a run, a failing run, a
// window missed while a long command ran, the next window of a record far
// off, and one that never comes.
TEST_F(MetricsE2eTest, ExpositionTellsRunsFailuresMissedWindowsAndNextWindows) {
  dir_.Write("mavik.cfg",
             Config({"logfile=mavik.log", MetricsLine(),
                     "wait=?5-JAN-2027, 12:00:07.0? sleep 2",  // runs into record 2's window
                     "wait=?5-JAN-2027, 12:00:08.0? true",     // missed meanwhile
                     "wait=?5-JAN-2027, 12:00:09.5? false",    // fails
                     "wait=?1-JAN-2030, 00:00 true",           // far off
                     "wait=31-FEB-2027, 00:00 true",           // never
                     "wait=%where%, 00:00 true", "where=31-DEC-2027"}));
  MavikProcess mavik(dir_, FakedClock());

  // While the long command runs: the waiter is live and says it runs one.
  ASSERT_TRUE(WaitUntil([&] { return Scrape(port_).Value("mavik_command_running") == 1.0; }))
      << mavik.Screen();
  const HttpReply busy = Get("127.0.0.1", port_, "/healthz");
  EXPECT_EQ(busy.status, 200);
  EXPECT_EQ(busy.body, "ok\n");

  ASSERT_TRUE(WaitUntil([&] {
    return Scrape(port_).Value("mavik_record_failures_total", Record("3")) == 1.0;
  })) << mavik.Screen();
  const Exposition e = Scrape(port_);
  ASSERT_TRUE(e.well_formed);

  const std::map<std::string, std::string> types = {
      {"mavik_record_info", "gauge"},
      {"mavik_record_runs_total", "counter"},
      {"mavik_record_last_success_timestamp_seconds", "gauge"},
      {"mavik_record_failures_total", "counter"},
      {"mavik_record_last_run_timestamp_seconds", "gauge"},
      {"mavik_record_last_exit_code", "gauge"},
      {"mavik_record_run_duration_seconds", "histogram"},
      {"mavik_record_next_window_timestamp_seconds", "gauge"},
      {"mavik_record_missed_windows_total", "counter"},
      {"mavik_command_running", "gauge"},
      {"mavik_log_lines_total", "counter"},
      {"mavik_log_write_failures_total", "counter"},
      {"mavik_log_retries_total", "counter"},
      {"mavik_heap_free_bytes", "gauge"},
      {"mavik_passes_total", "counter"},
      {"mavik_start_time_seconds", "gauge"},
      {"mavik_build_info", "gauge"},
  };
  for (const auto& [name, type] : types) {
    auto it = e.types.find(name);
    ASSERT_NE(it, e.types.end()) << name;
    EXPECT_EQ(it->second, type) << name;
  }

  // The record's info as written, a reference unexpanded; its series go by
  // its identity alone.
  EXPECT_EQ(e.Value("mavik_record_info", {{"position", "1"},
                                          {"pattern", "?5-JAN-2027, 12:00:07.0?"},
                                          {"action", "sleep"},
                                          {"command", "sleep 2"}}),
            1.0);
  EXPECT_EQ(e.Value("mavik_record_info",
                    {{"position", "6"}, {"pattern", "%where%, 00:00"}, {"action", "true"}}),
            1.0);
  EXPECT_EQ(e.Value("mavik_record_runs_total", Record("1")), 1.0);
  EXPECT_EQ(e.Value("mavik_record_runs_total", Record("6")), 0.0);
  for (const Sample& sample : e.samples) {
    if (sample.name == "mavik_record_info") continue;
    EXPECT_EQ(sample.labels.count("pattern"), 0u) << sample.name;
    EXPECT_EQ(sample.labels.count("position"), 0u) << sample.name;
  }
  // Durations only of records that have run.
  EXPECT_FALSE(e.Value("mavik_record_run_duration_seconds_count", Record("2")));
  ASSERT_TRUE(e.Value("mavik_record_last_success_timestamp_seconds", Record("1")));
  EXPECT_EQ(e.Value("mavik_record_last_success_timestamp_seconds", Record("1")),
            e.Value("mavik_record_last_run_timestamp_seconds", Record("1")));
  EXPECT_FALSE(e.Value("mavik_record_last_success_timestamp_seconds", Record("3")));
  EXPECT_EQ(e.Value("mavik_record_failures_total", Record("1")), 0.0);
  EXPECT_EQ(e.Value("mavik_record_last_exit_code", Record("1")), 0.0);
  EXPECT_EQ(e.Value("mavik_record_runs_total", Record("3")), 1.0);
  EXPECT_EQ(e.Value("mavik_record_last_exit_code", Record("3")), 1.0);
  // The long run's duration lies between 1 and 2.5 s... on a slow machine
  // a little later; surely above one second.
  EXPECT_EQ(e.Value("mavik_record_run_duration_seconds_bucket", {{"position", "1"}, {"le", "1"}}),
            0.0);
  EXPECT_EQ(e.Value("mavik_record_run_duration_seconds_count", Record("1")), 1.0);
  EXPECT_EQ(
      e.Value("mavik_record_run_duration_seconds_bucket", {{"position", "1"}, {"le", "+Inf"}}),
      1.0);
  EXPECT_EQ(e.Value("mavik_record_runs_total", Record("2")), 0.0);
  EXPECT_EQ(e.Value("mavik_record_missed_windows_total", Record("2")), 1.0);
  EXPECT_EQ(e.Value("mavik_record_missed_windows_total", Record("1")), 0.0);
  // The clock started at 12:00:06.50 UTC on 5 January 2027.
  const double start = 1799150406.5;
  ASSERT_TRUE(e.Value("mavik_record_last_run_timestamp_seconds", Record("1")));
  EXPECT_GE(*e.Value("mavik_record_last_run_timestamp_seconds", Record("1")), start + 0.5);
  EXPECT_LT(*e.Value("mavik_record_last_run_timestamp_seconds", Record("1")), start + 0.6);
  EXPECT_EQ(e.Value("mavik_record_next_window_timestamp_seconds", Record("5")), INFINITY);
  EXPECT_EQ(e.Value("mavik_build_info", {{"version", "1.03"}}), 1.0);
  EXPECT_GT(*e.Value("mavik_log_lines_total", {{"file", "mavik.log"}}), 5.0);
  EXPECT_EQ(e.Value("mavik_log_write_failures_total", {{"file", "mavik.log"}}), 0.0);
  EXPECT_GT(*e.Value("mavik_passes_total"), 1.0);
  EXPECT_GT(*e.Value("mavik_heap_free_bytes"), 0.0);
  EXPECT_NEAR(*e.Value("mavik_start_time_seconds"), start, 1.0);

  // The next windows are mavik-config next's, from the same moment.
  const std::string next = Output(dir_, std::string("'") + MAVIK_CONFIG_BINARY +
                                            "' next --count 1 --json --from "
                                            "'05-JAN-2027, 12:00:10' mavik");
  for (const char* k : {"4", "6"}) {
    const std::string needle = std::string("\"index\":") + k + ",";
    const std::size_t at = next.find(needle);
    ASSERT_NE(at, std::string::npos) << next;
    const std::size_t first = next.find("\"first_utc_hundredths\":", at);
    ASSERT_NE(first, std::string::npos) << next;
    const double expected = std::atof(next.c_str() + first + 23) / 100.0;
    EXPECT_EQ(e.Value("mavik_record_next_window_timestamp_seconds", Record(k)), expected)
        << "record " << k << ": " << next;
  }
  EXPECT_EQ(e.Value("mavik_record_next_window_timestamp_seconds", Record("4")), 1893456000.0);

  mavik.Type("\x1b");
  EXPECT_EQ(mavik.Wait(), 0);
}

// A command that cannot start is a failure too.
TEST_F(MetricsE2eTest, StartErrorIsAFailure) {
  dir_.Write("mavik.cfg",
             Config({"logfile=mavik.log", MetricsLine(), "wait=?5-JAN-2027, 12:00:07.0? true"}));
  MavikOptions options = FakedClock();
  options.env["COMSPEC"] = dir_.PathOf("no-such-shell");
  MavikProcess mavik(dir_, options);
  ASSERT_TRUE(WaitUntil([&] {
    return Scrape(port_).Value("mavik_record_failures_total", Record("1")) == 1.0;
  })) << mavik.Screen();
  EXPECT_EQ(Scrape(port_).Value("mavik_record_runs_total", Record("1")), 1.0);
  mavik.Signal(SIGTERM);
  EXPECT_EQ(mavik.Wait(), 255);
}

// A log file held by another process: unhealthy once no line got in for
// more than 10 s, healthy again as soon as one does.
TEST_F(MetricsE2eTest, HealthFollowsAHeldLogFile) {
  dir_.Write("mavik.cfg",
             Config({"logfile=mavik.log", MetricsLine(), "wait=??-???-????, ??:??:??.0? true"}));
  MavikProcess mavik(dir_);
  ASSERT_TRUE(WaitUntil([&] { return Get("127.0.0.1", port_, "/healthz").status == 200; }));

  const int held = open(dir_.PathOf("mavik.log").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  HttpReply sick;
  ASSERT_TRUE(WaitUntil(
      [&] {
        sick = Get("127.0.0.1", port_, "/healthz");
        return sick.status == 503;
      },
      kCeilingMs))
      << mavik.Screen();
  EXPECT_EQ(sick.body.rfind("log file mavik.log has taken no line for ", 0), 0u) << sick.body;
  EXPECT_EQ(sick.body.find('\n'), sick.body.size() - 1) << sick.body;
  EXPECT_GT(*Scrape(port_).Value("mavik_log_retries_total", {{"file", "mavik.log"}}), 0.0);

  flock(held, LOCK_UN);
  close(held);
  ASSERT_TRUE(WaitUntil([&] { return Get("127.0.0.1", port_, "/healthz").status == 200; }))
      << mavik.Screen();
  mavik.Type("\x1b");
  EXPECT_EQ(mavik.Wait(), 0);
}

// From the first step of the shutdown sequence to its last the server
// answers, unhealthy; then it is gone.
TEST_F(MetricsE2eTest, ShutdownSequenceIsUnhealthyToItsEnd) {
  dir_.Write("marker", "");
  dir_.Write("mavik.cfg",
             Config({"logfile=mavik.log", MetricsLine(), "wait=01-JAN-2030, 00:00 true",
                     "bye.command=touch bye.started; sleep 3"}));
  MavikProcess mavik(dir_);
  ASSERT_TRUE(mavik.WaitFor("Started @"));
  ASSERT_EQ(Get("127.0.0.1", port_, "/healthz").status, 200);
  mavik.Signal(SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return dir_.Exists("bye.started"); }));
  const HttpReply ending = Get("127.0.0.1", port_, "/healthz");
  EXPECT_EQ(ending.status, 503);
  EXPECT_EQ(ending.body, "shutting down\n");
  EXPECT_EQ(Scrape(port_).Value("mavik_command_running"), 1.0);
  EXPECT_EQ(mavik.Wait(), 255);
  EXPECT_EQ(Get("127.0.0.1", port_, "/healthz").status, 0);
}

// The addresses the key takes: each serves where it says.
TEST_F(MetricsE2eTest, AddressesServeWhereTheySay) {
  struct Case {
    std::string value;  // with P for the port
    std::vector<std::string> reachable;
    std::vector<std::string> unreachable;
  };
  const bool v6 = HasIpv6Loopback();
  std::vector<Case> cases = {{"127.0.0.1:P",
                              {"127.0.0.1"},
                              v6 ? std::vector<std::string>{"::1"} : std::vector<std::string>{}},
                             {":P", {"127.0.0.1"}, {}},
                             {"localhost:P", {"127.0.0.1"}, {}}};
  if (v6) {
    cases.push_back({"[::1]:P", {"::1"}, {"127.0.0.1"}});
    cases[1].reachable.push_back("::1");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const int port = FreePort();
    std::string value = c.value;
    value.replace(value.find('P'), 1, std::to_string(port));
    TempDir dir;
    dir.Write("mavik.log", "");
    dir.Write("mavik.cfg",
              Config({"logfile=mavik.log", "metrics=" + value, "wait=01-JAN-2030, 00:00 true"}));
    MavikProcess mavik(dir);
    ASSERT_TRUE(mavik.WaitFor("Started @"));
    for (const std::string& host : c.reachable) {
      EXPECT_EQ(Get(host, port, "/healthz").status, 200) << host;
    }
    for (const std::string& host : c.unreachable) {
      EXPECT_EQ(Get(host, port, "/healthz").status, 0) << host;
    }
    mavik.Type("\x1b");
    EXPECT_EQ(mavik.Wait(), 0);
  }
}

// An address that cannot be used stops the start, through the shutdown
// sequence, with its own exit code and the reason.
TEST_F(MetricsE2eTest, UnusableAddressStopsTheStart) {
  const int taken_port = FreePort();
  const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(taken_port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  const std::string taken = "127.0.0.1:" + std::to_string(taken_port);
  const std::string forms =
      "a host and port such as 127.0.0.1:9184, localhost:9184, [::1]:9184 or :9184";
  struct Case {
    std::string value;
    std::string reason;
  };
  std::vector<Case> cases = {
      {taken, "Address already in use"},
      {"127.0.0.1:99999", "not " + forms},
      {"127.0.0.1", "not " + forms},
      {"[::1:9184", "not " + forms},
      {"192.0.2.1:" + std::to_string(taken_port), "Cannot assign requested address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TempDir dir;
    dir.Write("mavik.log", "");
    dir.Write("mavik.cfg",
              Config({"logfile=mavik.log", "metrics=" + c.value, "wait=01-JAN-2030, 00:00 true"}));
    MavikProcess mavik(dir);
    EXPECT_EQ(mavik.Wait(), 68);
    EXPECT_NE(mavik.Screen().find("Mavik: cannot serve metrics on " + c.value + ": " + c.reason),
              std::string::npos)
        << mavik.Screen();
    EXPECT_EQ(mavik.Screen().find("Started @"), std::string::npos);
    const std::vector<std::string> log = LogMessages(dir.Read("mavik.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[log.size() - 2], LoggedLine("- Normal shutdown"));
  }
  close(holder);
}

// A record open at every stamp fires on every pass with the metrics on, the
// figures keep up with it, and a stop still ends the waiter.
TEST_F(MetricsE2eTest, ARecordOpenOnEveryPassFiresEveryPass) {
  dir_.Write("mavik.cfg",
             Config({"logfile=mavik.log", MetricsLine(), "wait=??-???-????, ??:??:??.?? true"}));
  MavikProcess mavik(dir_);
  ASSERT_TRUE(WaitUntil([&] {
    return Scrape(port_).Value("mavik_record_runs_total", Record("1")).value_or(0) >= 20;
  })) << mavik.Screen();
  const Exposition e = Scrape(port_);
  // Nearly every pass fired (a scrape may fall between the two counts).
  EXPECT_GE(*e.Value("mavik_record_runs_total", Record("1")) + 2, *e.Value("mavik_passes_total"));
  EXPECT_EQ(e.Value("mavik_record_next_window_timestamp_seconds", Record("1")), INFINITY);
  EXPECT_EQ(e.Value("mavik_record_missed_windows_total", Record("1")), 0.0);
  mavik.Signal(SIGTERM);
  EXPECT_EQ(mavik.Wait(), 255);
}

// A record added at the top and a reload: the kept records' series keep
// their labels and counts; only their place in the info moves.
TEST_F(MetricsE2eTest, AReloadKeepsEachKeptRecordsSeries) {
  dir_.Write("mavik.cfg",
             Config({"logfile=mavik.log", MetricsLine(), "wait=?5-JAN-2027, 12:00:07.0? false",
                     "wait=?5-JAN-2027, 12:00:07.5? true"}));
  MavikProcess mavik(dir_, FakedClock());
  ASSERT_TRUE(WaitUntil([&] {
    return Scrape(port_).Value("mavik_record_runs_total", Record("2")) == 1.0;
  })) << mavik.Screen();
  const Exposition before = Scrape(port_);
  std::map<std::string, std::string> identities;  // position -> identity
  for (const Sample& sample : before.samples) {
    if (sample.name == "mavik_record_info") {
      identities[sample.labels.at("position")] = sample.labels.at("record");
    }
  }
  ASSERT_EQ(identities.size(), 2u);

  dir_.Write("mavik.cfg",
             Config({"logfile=mavik.log", MetricsLine(), "wait=?1-JAN-2030, 00:00 added",
                     "wait=?5-JAN-2027, 12:00:07.0? false", "wait=?5-JAN-2027, 12:00:07.5? true"}));
  ASSERT_TRUE(mavik.WaitUntilHandling(SIGUSR2));
  mavik.Signal(SIGUSR2);
  ASSERT_TRUE(WaitUntil([&] {
    return Scrape(port_).Value("mavik_record_info", Record("3")).has_value();
  })) << mavik.Screen();
  const Exposition after = Scrape(port_);
  for (const auto& [position, identity] : identities) {
    SCOPED_TRACE(position);
    const std::map<std::string, std::string> by = {{"record", identity}};
    EXPECT_EQ(
        after.Value("mavik_record_info",
                    {{"record", identity}, {"position", std::to_string(std::stoi(position) + 1)}}),
        1.0);
    for (const char* name :
         {"mavik_record_runs_total", "mavik_record_failures_total",
          "mavik_record_last_run_timestamp_seconds", "mavik_record_run_duration_seconds_count"}) {
      EXPECT_EQ(after.Value(name, by), before.Value(name, by)) << name;
    }
  }
  EXPECT_EQ(after.Value("mavik_record_failures_total", {{"record", identities["1"]}}), 1.0);
  EXPECT_EQ(after.Value("mavik_record_runs_total", Record("1")), 0.0);
  mavik.Type("\x1b");
  EXPECT_EQ(mavik.Wait(), 0);
}

// While a long command runs, the windows another record misses are counted
// as they pass, and a command past health.command_seconds is unhealthy.
TEST_F(MetricsE2eTest, MissedWindowsRiseAndHealthFailsDuringALongCommand) {
  dir_.Write("mavik.cfg", Config({"logfile=mavik.log", MetricsLine(), "health.command_seconds=1",
                                  "wait=?5-JAN-2027, 12:00:07.0? sleep 4",
                                  "wait=??-???-????, ??:??:??.5? true"}));
  MavikProcess mavik(dir_, FakedClock());
  ASSERT_TRUE(WaitUntil([&] {
    const Exposition e = Scrape(port_);
    return e.Value("mavik_command_running") == 1.0 &&
           e.Value("mavik_record_missed_windows_total", Record("2")).value_or(0) >= 2;
  })) << mavik.Screen();
  EXPECT_EQ(Scrape(port_).Value("mavik_record_runs_total", Record("1")), 1.0);
  // Unhealthy once the command has run for more than a second.
  HttpReply stuck;
  ASSERT_TRUE(WaitUntil([&] {
    stuck = Get("127.0.0.1", port_, "/healthz");
    return stuck.status == 503;
  })) << mavik.Screen();
  EXPECT_EQ(stuck.body.rfind("a command has run for ", 0), 0u) << stuck.body;
  EXPECT_EQ(Scrape(port_).Value("mavik_command_running"), 1.0);
  ASSERT_TRUE(WaitUntil([&] { return Scrape(port_).Value("mavik_command_running") == 0.0; }));
  EXPECT_EQ(Get("127.0.0.1", port_, "/healthz").status, 200);
  mavik.Type("\x1b");
  EXPECT_EQ(mavik.Wait(), 0);
}

// Without the key nothing listens at all: no socket, no thread. In a build
// without metrics too.
TEST(MetricsE2eNoKeyTest, NoKeyNoSocketNoThread) {
  TempDir dir;
  dir.Write("mavik.log", "");
  dir.Write("mavik.cfg", Config({"logfile=mavik.log", "wait=01-JAN-2030, 00:00 true"}));
  MavikProcess mavik(dir);
  ASSERT_TRUE(mavik.WaitFor("Started @"));
  EXPECT_EQ(CountSockets(mavik.pid()), 0);
  EXPECT_EQ(CountThreads(mavik.pid()), 1);
  mavik.Type("\x1b");
  EXPECT_EQ(mavik.Wait(), 0);
}

// The last-listed entry counts, and it is a socket of the waiter's own.
TEST_F(MetricsE2eTest, LastListedEntryCounts) {
  dir_.Write("mavik.cfg", Config({"logfile=mavik.log", "metrics=127.0.0.1:1", MetricsLine(),
                                  "wait=01-JAN-2030, 00:00 true"}));
  MavikProcess mavik(dir_);
  ASSERT_TRUE(mavik.WaitFor("Started @"));
  EXPECT_GT(CountSockets(mavik.pid()), 0);
  EXPECT_EQ(Get("127.0.0.1", port_, "/healthz").status, 200);
  mavik.Type("\x1b");
  EXPECT_EQ(mavik.Wait(), 0);
}

// A real Prometheus server scraping the waiter every second sees a record
// that ran three times and one that failed once.
TEST_F(MetricsE2eTest, PrometheusServerSeesRunsAndFailures) {
  const char* server = "/usr/bin/prometheus";
  if (access(server, X_OK) != 0) {
    GTEST_SKIP() << "no Prometheus server here (Debian package prometheus; .ci/run installs it)";
  }
  const int server_port = FreePort();
  dir_.Write("prometheus.yml",
             "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
             "scrape_configs:\n  - job_name: mavik\n    static_configs:\n"
             "      - targets: ['127.0.0.1:" +
                 std::to_string(port_) + "']\n");
  const pid_t prometheus = fork();
  ASSERT_GE(prometheus, 0);
  if (prometheus == 0) {
    const std::string config = "--config.file=" + dir_.PathOf("prometheus.yml");
    const std::string storage = "--storage.tsdb.path=" + dir_.PathOf("tsdb");
    const std::string listen = "--web.listen-address=127.0.0.1:" + std::to_string(server_port);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(server, server, config.c_str(), storage.c_str(), listen.c_str(), nullptr);
    _exit(127);
  }
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } reaper{prometheus};
  ASSERT_TRUE(WaitUntil([&] { return Get("127.0.0.1", server_port, "/-/ready").status == 200; }));

  dir_.Write("mavik.cfg",
             Config({"logfile=mavik.log", MetricsLine(), "wait=?5-JAN-2027, 12:00:0?.0? sleep 0.2",
                     "wait=?5-JAN-2027, 12:00:08.5? false"}));
  MavikProcess mavik(dir_, FakedClock());
  // 07, 08 and 09 seconds, then never again.
  ASSERT_TRUE(WaitUntil([&] {
    const Exposition e = Scrape(port_);
    return e.Value("mavik_record_runs_total", Record("1")) == 3.0 &&
           e.Value("mavik_record_failures_total", Record("2")) == 1.0;
  })) << mavik.Screen();

  // The query API's answer for one expression: its value as text, or empty.
  auto query = [&](const std::string& expression) {
    std::string encoded;
    for (char c : expression) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      encoded += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : hex;
    }
    const HttpReply reply = Get("127.0.0.1", server_port, "/api/v1/query?query=" + encoded);
    const std::size_t at = reply.body.find("\"value\":[");
    if (reply.status != 200 || at == std::string::npos) return std::string();
    const std::size_t open = reply.body.find(",\"", at);
    const std::size_t close = reply.body.find('"', open + 2);
    return reply.body.substr(open + 2, close - open - 2);
  };
  // The series by identity, joined with the info for what a person reads.
  const auto by = [](const std::string& family, const std::string& info) {
    return family + " * on(record) group_left(action, command) mavik_record_info{" + info + "}";
  };
  EXPECT_TRUE(WaitUntil([&] {
    return query(by("mavik_record_runs_total", "position=\"1\",action=\"sleep\"")) == "3";
  })) << query("mavik_record_runs_total");
  EXPECT_TRUE(WaitUntil([&] {
    return query(by("mavik_record_failures_total",
                    "position=\"2\",pattern=\"?5-JAN-2027, 12:00:08.5?\",command=\"false\"")) ==
           "1";
  })) << query("mavik_record_failures_total");
  EXPECT_EQ(query(by("mavik_record_failures_total", "position=\"1\"")), "0");
  EXPECT_EQ(query("up{job=\"mavik\"}"), "1");

  mavik.Type("\x1b");
  EXPECT_EQ(mavik.Wait(), 0);
}

// mavik-config check knows the key: a malformed address is an error with its
// line, a port in use a warning, and a build without metrics says so.
TEST(MetricsE2eCheckTest, CheckKnowsTheKey) {
  TempDir dir;
  dir.Write("mavik.log", "");
  const int taken_port = FreePort();
  const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(taken_port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  const std::string taken = "127.0.0.1:" + std::to_string(taken_port);
  dir.Write("mavik.cfg",
            Config({"logfile=mavik.log", "metrics=127.0.0.1:9x", "metrics=" + taken,
                    "wait=?1-JAN-2030, 00:00:00.00 true", "health.command_seconds=soon"}));
  const std::string out =
      Output(dir, std::string("'") + MAVIK_CONFIG_BINARY + "' check mavik; echo rc=$?");
  EXPECT_NE(out.find("mavik.cfg:5: warning: health.command_seconds soon is not a number of "
                     "seconds; a command may run for ever"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("mavik.cfg:2: error: metrics 127.0.0.1:9x is not a host and port such as "
                     "127.0.0.1:9184, localhost:9184, [::1]:9184 or :9184; the waiter does not "
                     "start"),
            std::string::npos)
      << out;
  if (MAVIK_HAVE_METRICS) {
    EXPECT_NE(out.find("mavik.cfg:3: warning: metrics " + taken +
                       " cannot be listened on now: Address already in use"),
              std::string::npos)
        << out;
  } else {
    EXPECT_NE(out.find("mavik.cfg:3: warning: metrics not served: this Mavik is built without "
                       "metrics"),
              std::string::npos)
        << out;
  }
  EXPECT_NE(out.find("1 error(s), "), std::string::npos) << out;
  EXPECT_NE(out.find("rc=2"), std::string::npos) << out;
  close(holder);
}

// A build without metrics says so once and goes on without them.
TEST(MetricsE2eNoMetricsTest, BuildWithoutMetricsWarnsAndGoesOn) {
  if (MAVIK_HAVE_METRICS) GTEST_SKIP() << "this build serves metrics";
  TempDir dir;
  dir.Write("mavik.log", "");
  dir.Write("mavik.cfg", Config({"logfile=mavik.log", "metrics=127.0.0.1:9184",
                                 "wait=01-JAN-2030, 00:00 true"}));
  MavikProcess mavik(dir);
  ASSERT_TRUE(mavik.WaitFor("Started @"));
  const std::string screen = mavik.Screen();
  EXPECT_NE(screen.find("Warning: metrics not served: this Mavik is built without metrics"),
            std::string::npos)
      << screen;
  EXPECT_EQ(CountSockets(mavik.pid()), 0);
  mavik.Type("\x1b");
  EXPECT_EQ(mavik.Wait(), 0);
}

}  // namespace
}  // namespace mavik::e2e
