// The fleet key end to end: real waiters on one configuration, claiming their
// windows in a real etcd cluster on loopback that the test starts
// (tools/etcd_cluster.sh), its members killed and started again. Every
// waiter prints an "Event: now=" line for each pass it fires; the windows
// are read from those stamps.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "patterns/civil_moment.h"
#include "tests/e2e/harness.h"

namespace mavik::e2e {
namespace {

constexpr int kCeilingMs = 90000;
const std::string kClusterScript = MAVIK_SOURCE_DIR "/tools/etcd_cluster.sh";

// Patterns holding "??-" are raw strings, so that no compiler warns of trigraphs.
constexpr const char* kEverySecond = R"(??-???-????, ??:??:??)";
constexpr const char* kEveryTenSeconds = R"(??-???-????, ??:??:?0)";

bool WaitUntil(const std::function<bool()>& condition, int ceiling_ms = kCeilingMs) {
  return Eventually(condition, ceiling_ms);
}

// What a shell command wrote, and whether it ended well.
std::optional<std::string> Output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (pclose(pipe) != 0) return std::nullopt;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool EtcdInstalled() { return Output("command -v etcd >/dev/null && command -v curl").has_value(); }

// A cluster of etcd members on 127.0.0.1, on ports free when it starts.
class EtcdCluster {
 public:
  // launcher: a command the script runs under (nsenter into a namespace).
  EtcdCluster(int members, const std::string& tls_dir = "", const std::string& launcher = "")
      : tls_dir_(tls_dir), launcher_(launcher) {
    // Data on a tmpfs where there is one: a busy disk's flushes would make
    // claims outlast their bound.
    std::string shm = "/dev/shm/mavik-etcd-XXXXXX";
    if (mkdtemp(shm.data()) != nullptr) data_root_ = shm;
    std::string ports;
    for (int i = 0; i < 2 * members; ++i) ports += " " + std::to_string(FreePort());
    std::optional<std::string> endpoints =
        Output(Env() + kClusterScript + " start " + dir_.path() + ports + " 2>&1");
    if (endpoints) endpoints_ = *endpoints;
  }
  ~EtcdCluster() {
    Output(kClusterScript + " stop " + dir_.path());
    if (!data_root_.empty()) Output("rm -rf " + data_root_);
  }
  const std::string& endpoints() const { return endpoints_; }
  void Kill(int n) { Output(kClusterScript + " kill " + dir_.path() + " " + std::to_string(n)); }
  // A member that is not the leader, 0 when none answers.
  int Follower() {
    return std::atoi(
        Output(Env() + kClusterScript + " follower " + dir_.path()).value_or("0").c_str());
  }
  bool Restart(int n) {
    return Output(Env() + kClusterScript + " restart " + dir_.path() + " " + std::to_string(n))
        .has_value();
  }

 private:
  std::string Env() const {
    return (tls_dir_.empty() ? "" : "ETCD_TLS_DIR=" + tls_dir_ + " ") +
           (data_root_.empty() ? "" : "ETCD_DATA_ROOT=" + data_root_ + " ") + launcher_ +
           (launcher_.empty() ? "" : " ");
  }
  TempDir dir_;
  std::string tls_dir_;
  std::string launcher_;
  std::string data_root_;
  std::string endpoints_;
};

// One pass fired: its record's pattern and the stamp of its match.
struct Firing {
  std::string pattern;
  std::string stamp;
};

std::vector<Firing> Firings(const std::string& out) {
  std::vector<Firing> firings;
  for (const std::string& line : SplitLines(out)) {
    constexpr std::string_view kEvent = "Event: now=";
    const std::size_t set_to = line.find(" set to=");
    if (line.rfind(kEvent, 0) != 0 || set_to == std::string::npos || line.size() < set_to + 10) {
      continue;
    }
    firings.push_back({line.substr(set_to + 8, line.size() - set_to - 10),
                       line.substr(kEvent.size(), set_to - kEvent.size())});
  }
  return firings;
}

// A second, as a number, from a stamp.
std::int64_t SecondOf(const std::string& stamp) {
  const std::optional<CivilMoment> m = ParseStamp(stamp);
  EXPECT_TRUE(m.has_value()) << stamp;
  return m ? ToHundredths(*m) / 100 : 0;
}

// The members that fired each window: a window of either record is its
// second, the stamp's first 21 places.
struct Windows {
  std::map<std::int64_t, std::set<int>> every_second;
  std::map<std::int64_t, std::set<int>> every_ten;

  void Add(int member, const std::string& out) {
    for (const Firing& f : Firings(out)) {
      (f.pattern == kEverySecond ? every_second : every_ten)[SecondOf(f.stamp.substr(0, 21))]
          .insert(member);
    }
  }
  // Windows fired by more than one member, as text for the failure.
  std::string Twice(std::int64_t from = 0, std::int64_t to = INT64_MAX) const {
    std::string twice;
    for (const auto* table : {&every_second, &every_ten}) {
      for (const auto& [second, who] : *table) {
        if (second >= from && second <= to && who.size() > 1) {
          twice += " " + std::to_string(second % 86400) + "x" + std::to_string(who.size());
        }
      }
    }
    return twice;
  }
  // The windows a lone waiter would have fired between the first and the
  // last second fired and that no one fired, as text for the failure.
  std::string Lost(std::int64_t from = 0, std::int64_t to = INT64_MAX) const {
    if (every_second.empty()) return " everything";
    from = std::max(from, every_second.begin()->first);
    to = std::min(to, every_second.rbegin()->first);
    std::string lost;
    for (std::int64_t s = from; s <= to; ++s) {
      if (every_second.count(s) == 0) lost += " " + std::to_string(s % 86400);
      if (s % 10 == 0 && s > from && s < to && every_ten.count(s) == 0) {
        lost += " ten:" + std::to_string(s % 86400);
      }
    }
    return lost;
  }
  int TenSecondWindows() const { return static_cast<int>(every_ten.size()); }
};

// Waiters that share one configuration, each in a directory of its own.
class Fleet {
 public:
  // Each member's local.cfg, which the configuration includes, holds what
  // must differ between them (a metrics port).
  Fleet(int members, const std::string& config, const std::vector<MavikOptions>& options = {},
        const std::vector<std::string>& local = {}) {
    for (int m = 0; m < members; ++m) {
      dirs_.push_back(std::make_unique<TempDir>());
      dirs_.back()->Write("mavik.cfg", config);
      dirs_.back()->Write("local.cfg", m < static_cast<int>(local.size()) ? local[m] : "");
      MavikOptions o = m < static_cast<int>(options.size()) ? options[m] : Piped();
      o.pseudo_terminal = false;
      o.stdout_to_pipe = true;
      o.stdin_null = true;
      processes_.push_back(std::make_unique<MavikProcess>(*dirs_.back(), o));
    }
  }
  ~Fleet() {
    for (auto& p : processes_) {
      if (p) p->Signal(SIGKILL);
    }
  }
  MavikProcess& process(int m) { return *processes_[m]; }
  const TempDir& dir(int m) { return *dirs_[m]; }
  void Kill(int m) {
    processes_[m]->Signal(SIGKILL);
    processes_[m]->Wait();
  }
  Windows Seen() const {
    Windows w;
    for (std::size_t m = 0; m < processes_.size(); ++m) w.Add(m, processes_[m]->Stdout());
    return w;
  }
  // Waits until count more ten-second windows have been fired.
  bool WaitForTenSecondWindows(int count) {
    const int target = Seen().TenSecondWindows() + count;
    return WaitUntil([&] { return Seen().TenSecondWindows() >= target; });
  }
  // What the members said of etcd, for a failure's message.
  std::string Said() const {
    std::string said;
    for (std::size_t m = 0; m < processes_.size(); ++m) {
      for (const std::string& line : SplitLines(processes_[m]->Stdout())) {
        if (line.rfind("Fleet: ", 0) == 0) said += std::to_string(m) + ": " + line + "\n";
      }
    }
    return said;
  }
  // The newest second any member fired.
  std::int64_t Latest() const {
    const Windows w = Seen();
    return w.every_second.empty() ? 0 : w.every_second.rbegin()->first;
  }

 private:
  std::vector<std::unique_ptr<TempDir>> dirs_;
  std::vector<std::unique_ptr<MavikProcess>> processes_;
};

std::string FleetConfig(const std::string& endpoints, const std::string& more = "",
                        const std::string& scheme = "etcd") {
  return Config({"logfile=mavik.log", "include=local.cfg",
                 "fleet=" + scheme + "://" + endpoints + "/mavik-test",
                 std::string("wait=") + kEverySecond + " true one",
                 std::string("wait=") + kEveryTenSeconds + " true ten"}) +
         more;
}

class FleetE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MAVIK_HAVE_FLEET) GTEST_SKIP() << "a build without etcd's client (libcurl, nlohmann-json)";
    if (!EtcdInstalled()) GTEST_SKIP() << "etcd (Debian: etcd-server) or curl is not installed";
  }
};

// A fleet key the waiter cannot use stops it at start, saying why: running
// every window alone would run each one twice.
TEST(FleetStartE2eTest, AKeyThatCannotBeUsedStopsTheStart) {
  const struct {
    const char* lines;
    const char* said;
  } cases[] = {
      {"fleet=etcd://127.0.0.1:2379\n",
       MAVIK_HAVE_FLEET
           ? "cannot join the fleet: etcd://127.0.0.1:2379: no /PREFIX after the members"
           : "this Mavik is built without etcd's client"},
      {"fleet=etcd://127.0.0.1:2379/p\nfleet.unreachable=maybe\n",
       MAVIK_HAVE_FLEET ? "cannot join the fleet: fleet.unreachable=maybe: neither skip nor run"
                        : "this Mavik is built without etcd's client"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    TempDir dir;
    dir.Write("mavik.cfg", std::string(c.lines) + "wait=??-???-????, ??:??:?? true\n");
    MavikOptions o = Piped();
    o.stdin_null = true;
    MavikProcess mavik(dir, o);
    EXPECT_EQ(mavik.Wait(), 69);
    EXPECT_NE(mavik.Screen().find(c.said), std::string::npos) << mavik.Screen();
  }
}

// Three members over several ten-second windows: each window fired by one
// member only, and together every window a lone waiter fires.
TEST_F(FleetE2eTest, ThreeMembersFireEachWindowOnce) {
  EtcdCluster etcd(3);
  ASSERT_FALSE(etcd.endpoints().empty());
  Fleet fleet(3, FleetConfig(etcd.endpoints()));
  ASSERT_TRUE(fleet.WaitForTenSecondWindows(3));
  const Windows w = fleet.Seen();
  EXPECT_EQ(w.Twice(), "") << fleet.Said();
  EXPECT_EQ(w.Lost(), "") << fleet.Said();
  // A member that ran nothing for a window says so once in its log.
  int elsewhere = 0;
  for (int m = 0; m < 3; ++m) {
    for (const std::string& field : LogMessageFields(fleet.dir(m).Read("mavik.log"))) {
      elsewhere += field == ": (001) elsewhere : " ? 1 : 0;
    }
  }
  EXPECT_GE(elsewhere, static_cast<int>(w.every_second.size()));
  EXPECT_LE(elsewhere, 2 * static_cast<int>(w.every_second.size()) + 6);

  // mavik-config fleet names, for every window, the member that fired it.
  const std::optional<std::string> shown = Output(
      std::string(MAVIK_CONFIG_BINARY) + " fleet --count 1000 " + fleet.dir(0).path() + "/mavik");
  ASSERT_TRUE(shown.has_value());
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  std::map<std::int64_t, std::string> holder;  // of the once-a-second record's windows
  bool in_first_record = false;
  for (const std::string& line : SplitLines(*shown)) {
    if (line.find(std::string(" ") + kEverySecond + " true one") != std::string::npos) {
      in_first_record = true;
    } else if (line.rfind("  ", 0) != 0) {
      in_first_record = in_first_record && line.empty() ? false : in_first_record;
    } else if (in_first_record && line.size() > 28) {
      holder[SecondOf(line.substr(2, 24))] = line.substr(28);
    }
  }
  for (const auto& [second, who] : w.every_second) {
    const std::string expected =
        std::string(host) + " " + std::to_string(fleet.process(*who.begin()).pid());
    EXPECT_EQ(holder[second], expected) << *shown;
  }
}

// check knows the fleet keys: what stops the waiter is an error, an etcd
// that does not answer now a warning.
TEST(FleetCheckE2eTest, CheckJudgesTheFleetKeys) {
  if (!MAVIK_HAVE_FLEET) GTEST_SKIP() << "a build without etcd's client";
  const std::string closed = "127.0.0.1:" + std::to_string(FreePort());
  const struct {
    std::string lines;
    std::string said;
    int exit_code;
  } cases[] = {
      {"fleet=etcd://" + closed + "\n", "error: not a fleet address", 2},
      {"fleet=etcds://" + closed + "/p\nfleet.ca=/nonexistent/ca.pem\n",
       "error: cannot read the PEM file /nonexistent/ca.pem", 2},
      {"fleet=etcd://" + closed + "/p\nfleet.unreachable=twice\n",
       "error: fleet.unreachable is skip or run", 2},
      {"fleet=etcd://" + closed + "/p\n", "warning: etcd does not answer from here now: " + closed,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    TempDir dir;
    dir.Write("mavik.cfg", c.lines + "wait=?5-JAN-????, 12:00:00 true\n");
    const std::string command =
        std::string(MAVIK_CONFIG_BINARY) + " check " + dir.path() + "/mavik 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    const int status = pclose(pipe);
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << out;
  }
}

// A member killed in the middle: the windows after it go on at the others.
TEST_F(FleetE2eTest, AMemberKilledLosesNoWindow) {
  EtcdCluster etcd(3);
  ASSERT_FALSE(etcd.endpoints().empty());
  Fleet fleet(3, FleetConfig(etcd.endpoints()));
  ASSERT_TRUE(fleet.WaitForTenSecondWindows(1));
  fleet.Kill(0);
  const std::int64_t killed = fleet.Latest();
  ASSERT_TRUE(fleet.WaitForTenSecondWindows(2));
  const Windows w = fleet.Seen();
  EXPECT_EQ(w.Twice(), "") << fleet.Said();
  EXPECT_EQ(w.Lost(), "") << fleet.Said();
  EXPECT_GT(w.every_second.rbegin()->first, killed + 10);
}

// One etcd member down changes nothing; two (no quorum) under skip run
// nothing twice, and once they are back every window is fired once again.
// Member 0 serves /healthz (where the build has metrics): 503 naming etcd
// while there is no quorum.
TEST_F(FleetE2eTest, QuorumLostUnderSkipNeverTwice) {
  EtcdCluster etcd(3);
  ASSERT_FALSE(etcd.endpoints().empty());
  const std::string health = "127.0.0.1:" + std::to_string(FreePort());
  Fleet fleet(3, FleetConfig(etcd.endpoints()), {}, {"metrics=" + health + "\n"});
  const auto healthz = [&] {
    return Output("curl -s --noproxy '*' -m 5 -w ' %{http_code}' http://" + health + "/healthz")
        .value_or("");
  };
  ASSERT_TRUE(fleet.WaitForTenSecondWindows(1));
  // A follower, so that no election (a second or so without a leader, in
  // which claims give up) comes into it.
  const int first = etcd.Follower();
  ASSERT_NE(first, 0);
  etcd.Kill(first);
  const std::int64_t one_down = fleet.Latest() + 1;
  ASSERT_TRUE(fleet.WaitForTenSecondWindows(1));
  const std::int64_t two_down = fleet.Latest() + 1;
  const int second = first == 1 ? 2 : 1;
  etcd.Kill(second);
  ASSERT_TRUE(WaitUntil([&] { return fleet.process(0).WaitFor("Fleet: etcd unreachable", 100); }));
  EXPECT_TRUE(WaitUntil([&] {
    return fleet.dir(0).Read("mavik.log").find("! (001) etcd: skip") != std::string::npos;
  }));
  if (MAVIK_HAVE_METRICS) {
    EXPECT_TRUE(WaitUntil([&] { return healthz().find("etcd unreachable") != std::string::npos; }))
        << healthz();
    EXPECT_NE(healthz().find(" 503"), std::string::npos) << healthz();
    const std::string figures =
        Output("curl -s --noproxy '*' -m 5 http://" + health + "/metrics").value_or("");
    EXPECT_NE(figures.find("\nmavik_fleet_up 0\n"), std::string::npos) << figures;
    EXPECT_NE(figures.find("mavik_fleet_claims_total{result=\"won\"}"), std::string::npos);
    EXPECT_EQ(figures.find("mavik_fleet_claims_total{result=\"unreachable\"} 0\n"),
              std::string::npos);
    EXPECT_NE(figures.find("mavik_fleet_claim_duration_seconds_bucket"), std::string::npos);
  }
  const Windows during = fleet.Seen();
  EXPECT_EQ(during.Lost(0, two_down - 1), "");
  ASSERT_TRUE(etcd.Restart(first));
  ASSERT_TRUE(etcd.Restart(second));
  ASSERT_TRUE(
      WaitUntil([&] { return fleet.process(0).WaitFor("Fleet: etcd answers again", 100); }));
  const std::int64_t back = fleet.Latest() + 2;
  if (MAVIK_HAVE_METRICS) {
    EXPECT_NE(healthz().find(" 200"), std::string::npos) << healthz();
  }
  ASSERT_TRUE(fleet.WaitForTenSecondWindows(1));
  const Windows w = fleet.Seen();
  EXPECT_EQ(w.Twice(), "");
  EXPECT_EQ(w.Lost(0, one_down + 5), "");
  EXPECT_EQ(w.Lost(back), "");
}

// Under run, a window with no quorum is fired anyway (perhaps twice), and
// none is lost.
TEST_F(FleetE2eTest, QuorumLostUnderRunLosesNothing) {
  EtcdCluster etcd(3);
  ASSERT_FALSE(etcd.endpoints().empty());
  Fleet fleet(3, FleetConfig(etcd.endpoints(), "fleet.unreachable=run\n"));
  ASSERT_TRUE(fleet.WaitForTenSecondWindows(1));
  etcd.Kill(1);
  etcd.Kill(2);
  ASSERT_TRUE(WaitUntil([&] { return fleet.process(0).WaitFor("Fleet: etcd unreachable", 100); }));
  ASSERT_TRUE(fleet.WaitForTenSecondWindows(1));
  EXPECT_NE(fleet.dir(0).Read("mavik.log").find("! (001) etcd: run"), std::string::npos);
  const Windows w = fleet.Seen();
  EXPECT_EQ(w.Lost(), "");
  EXPECT_NE(w.Twice(), "");
}

// Members whose wall clocks are 300 ms apart either way name every window
// alike: each is fired once.
TEST_F(FleetE2eTest, ClocksApartByAFewHundredMillisecondsStillOnce) {
  const std::string shim = std::string(MAVIK_TOOLS_DIR) + "/clock_shim.so";
  if (access(shim.c_str(), R_OK) != 0) GTEST_SKIP() << "no clock shim in this build";
  EtcdCluster etcd(3);
  ASSERT_FALSE(etcd.endpoints().empty());
  TempDir offsets;
  std::vector<MavikOptions> options;
  for (const char* offset : {"-300", "0", "300"}) {
    const std::string file = std::string("offset") + offset;
    offsets.Write(file, std::string(offset) + "\n");
    MavikOptions o = Piped();
    o.env["LD_PRELOAD"] = shim;
    o.env["MAVIK_SHIM_OFFSET_FILE"] = offsets.PathOf(file);
    // Preloaded ahead of a sanitizer's runtime, which would refuse that.
    const char* asan = std::getenv("ASAN_OPTIONS");
    o.env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    options.push_back(o);
  }
  Fleet fleet(3, FleetConfig(etcd.endpoints()), options);
  ASSERT_TRUE(fleet.WaitForTenSecondWindows(3));
  const Windows w = fleet.Seen();
  EXPECT_EQ(w.Twice(), "") << fleet.Said();
  EXPECT_EQ(w.Lost(), "") << fleet.Said();
}

// A CA with a server certificate for 127.0.0.1 and a client certificate,
// and a client certificate of another CA, as PEM files in dir.
bool MakeCertificates(const TempDir& dir) {
  const std::string d = dir.path();
  const std::string quiet = " >/dev/null 2>&1";
  const auto ca = [&](const std::string& name) {
    return "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + name + " -keyout " + d +
           "/" + name + "-key.pem -out " + d + "/" + name + ".pem" + quiet;
  };
  const auto signed_by = [&](const std::string& name, const std::string& ca_name,
                             const std::string& extension) {
    return "openssl req -newkey rsa:2048 -nodes -subj /CN=" + name + " -keyout " + d + "/" + name +
           "-key.pem -out " + d + "/" + name + ".csr" + quiet + " && printf '" + extension + "' >" +
           d + "/" + name + ".ext && openssl x509 -req -days 2 -in " + d + "/" + name +
           ".csr -CA " + d + "/" + ca_name + ".pem -CAkey " + d + "/" + ca_name +
           "-key.pem -CAcreateserial -extfile " + d + "/" + name + ".ext -out " + d + "/" + name +
           ".pem" + quiet;
  };
  for (const std::string& command :
       {ca("ca"), ca("other-ca"),
        // etcd's gateway dials its own member with the server certificate.
        signed_by("server", "ca",
                  "subjectAltName=IP:127.0.0.1\\nextendedKeyUsage=serverAuth,clientAuth\\n"),
        signed_by("client", "ca", "extendedKeyUsage=clientAuth\\n"),
        signed_by("stranger", "other-ca", "extendedKeyUsage=clientAuth\\n")}) {
    if (!Output(command)) return false;
  }
  return true;
}

// etcd over TLS, asking for client certificates: members with the right
// ones share the windows; one with a certificate of another CA is refused,
// says so plainly, and under skip runs nothing.
TEST_F(FleetE2eTest, TlsWithClientCertificates) {
  if (!Output("command -v openssl")) GTEST_SKIP() << "openssl is not installed";
  TempDir certificates;
  ASSERT_TRUE(MakeCertificates(certificates));
  EtcdCluster etcd(3, certificates.path());
  ASSERT_FALSE(etcd.endpoints().empty());
  const std::string c = certificates.path() + "/";
  const std::string tls = "fleet.ca=" + c + "ca.pem\nfleet.cert=" + c +
                          "client.pem\nfleet.key=" + c + "client-key.pem\n";
  const std::string stranger =
      "fleet.cert=" + c + "stranger.pem\nfleet.key=" + c + "stranger-key.pem\n";
  // The stranger's own lines come last and win.
  Fleet fleet(3, FleetConfig(etcd.endpoints(), tls, "etcds"), {}, {"", "", stranger});
  ASSERT_TRUE(fleet.process(2).WaitFor("Fleet: etcd unreachable (", kCeilingMs));
  ASSERT_TRUE(fleet.WaitForTenSecondWindows(2));
  const std::string said = fleet.process(2).Stdout();
  EXPECT_NE(said.find("Fleet: etcd unreachable (127.0.0.1:"), std::string::npos) << said;
  EXPECT_NE(said.find("certificate"), std::string::npos) << said;
  EXPECT_EQ(Firings(said).size(), 0u);
  const Windows w = fleet.Seen();
  EXPECT_EQ(w.Twice(), "") << fleet.Said();
  EXPECT_EQ(w.Lost(), "") << fleet.Said();
}

// A network namespace of the test's own, held by a sleeping process.
class Namespace {
 public:
  Namespace() {
    const std::optional<std::string> pid =
        Output("unshare -n sleep 900 >/dev/null 2>&1 </dev/null & echo $!");
    if (!pid) return;
    pid_ = std::atoi(pid->c_str());
    // Until unshare has made it, the process is still in ours.
    const auto own = [] { return Output("readlink /proc/self/ns/net").value_or(""); };
    const std::string ours = own();
    const std::string theirs = "readlink /proc/" + std::to_string(pid_) + "/ns/net";
    if (!WaitUntil([&] { return Output(theirs).value_or(ours) != ours; }, 10000) ||
        !Output(Enter() + " ip link set lo up")) {
      pid_ = 0;
    }
  }
  ~Namespace() {
    if (pid_ > 0) kill(pid_, SIGKILL);
  }
  bool made() const { return pid_ > 0; }
  std::string Enter() const { return "nsenter -t " + std::to_string(pid_) + " -n"; }
  std::vector<std::string> Launcher() const {
    return {"/usr/bin/nsenter", "-t", std::to_string(pid_), "-n"};
  }

 private:
  int pid_ = 0;
};

// In a namespace of its own, member 2 runs as another user, and a firewall
// rule there drops that user's packets to etcd: under skip it runs nothing
// from then on and says why, and the others go on with every window.
TEST_F(FleetE2eTest, AMemberCutOffByAFirewall) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace and nftables";
  if (!Output("command -v nft && command -v unshare && command -v nsenter && command -v setpriv"))
    GTEST_SKIP() << "needs nft, unshare, nsenter and setpriv";
  // The cut-off member runs as nobody, so that the rule can pick out its
  // packets; it runs a copy it can reach, wherever the build tree lies.
  const std::string binary_for_nobody = CopyForNobody(MAVIK_BINARY);
  if (binary_for_nobody.empty()) GTEST_SKIP() << "nobody cannot reach a copy of the waiter";
  Namespace net;
  if (!net.made()) GTEST_SKIP() << "a network namespace cannot be made here";
  EtcdCluster etcd(3, "", net.Enter());
  ASSERT_FALSE(etcd.endpoints().empty());
  std::vector<MavikOptions> options(3, Piped());
  for (MavikOptions& o : options) o.launcher = net.Launcher();
  for (const char* arg : {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}) {
    options[2].launcher.push_back(arg);
  }
  options[2].binary = binary_for_nobody;
  Fleet fleet(3, FleetConfig(etcd.endpoints()), options);
  chmod(fleet.dir(2).path().c_str(), 0777);
  ASSERT_TRUE(fleet.WaitForTenSecondWindows(1));
  std::string ports;
  for (const std::string& endpoint : SplitLines(etcd.endpoints())) {
    std::size_t at = 0;
    while (at < endpoint.size()) {
      const std::size_t comma = std::min(endpoint.find(',', at), endpoint.size());
      const std::string one = endpoint.substr(at, comma - at);
      ports += (ports.empty() ? "" : ", ") + one.substr(one.rfind(':') + 1);
      at = comma + 1;
    }
  }
  ASSERT_TRUE(
      Output(net.Enter() + " nft add table inet mavik_cut && " + net.Enter() +
             " nft add chain inet mavik_cut out '{ type filter hook output priority 0; }' && " +
             net.Enter() + " nft add rule inet mavik_cut out meta skuid 65534 tcp dport '{ " +
             ports + " }' drop"));
  const std::int64_t cut = fleet.Latest() + 2;
  ASSERT_TRUE(fleet.process(2).WaitFor("Fleet: etcd unreachable (", kCeilingMs));
  ASSERT_TRUE(fleet.WaitForTenSecondWindows(2));
  EXPECT_NE(fleet.dir(2).Read("mavik.log").find("! (001) etcd: skip"), std::string::npos);
  const Windows w = fleet.Seen();
  EXPECT_EQ(w.Twice(), "") << fleet.Said();
  EXPECT_EQ(w.Lost(), "") << fleet.Said();
  Windows cut_off;
  cut_off.Add(2, fleet.process(2).Stdout());
  EXPECT_TRUE(cut_off.every_second.empty() || cut_off.every_second.rbegin()->first <= cut)
      << fleet.Said();
}

}  // namespace
}  // namespace mavik::e2e
