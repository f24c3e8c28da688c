// Commands side by side with the real binary: a long command hides no other
// record's window, a record never overlaps itself, every run's end is in
// the log with its run's name, keys and stops are the waiter's while they
// run, and as process 1 no orphan stays a zombie.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"

namespace mavik::e2e {
namespace {

// The first tenth of every second: one pass of each second matches.
constexpr const char* kEverySecond = "wait=??-???-????, ??:??:??.0 ";

int CountOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// Polls until pred holds (at most 60 s, in steps of 20 ms); false after it.
template <typename Pred>
bool Eventually(Pred pred) {
  for (int i = 0; i < 3000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

class ParallelE2eTest : public ::testing::Test {
 protected:
  void Write(std::initializer_list<std::string_view> lines) {
    dir_.Write("run.log", "");
    std::string config = Config({"logfile=run.log", "bye.command=touch bye.ran"});
    config += Config(lines);
    dir_.Write("mavik.cfg", config);
  }
  std::vector<std::string> Fields() const { return LogMessageFields(dir_.Read("run.log")); }
  int Logged(const std::string& message) const {
    return CountOf(LogMessages(dir_.Read("run.log")), LoggedLine(message));
  }
  std::vector<std::string> Marks() const { return SplitLines(dir_.Read("marks")); }

  TempDir dir_;
};

// A long command beside a once-a-second record: with the switch every
// window of the second record fires while the command runs; without it the
// windows are lost until it ends.
TEST_F(ParallelE2eTest, ALongCommandHidesNoOtherWindow) {
  for (bool parallel : {true, false}) {
    SCOPED_TRACE(parallel ? "parallel!" : "one at a time");
    TempDir dir;
    dir.Write("run.log", "");
    std::string config = Config(
        {"logfile=run.log",
         std::string(kEverySecond) + "sh -c 'echo start >> marks; sleep 5.5; echo end >> marks'",
         std::string(kEverySecond) + "echo tick >> marks"});
    if (parallel) config += "parallel!=\n";
    dir.Write("mavik.cfg", config);
    MavikProcess mavik(dir, Piped());
    // Until the long command has ended twice.
    ASSERT_TRUE(Eventually([&] {
      const std::vector<std::string> marks = SplitLines(dir.Read("marks"));
      return std::count(marks.begin(), marks.end(), "end") >= 2;
    }));
    mavik.Type("\x1b");
    ASSERT_EQ(mavik.Wait(), 0);
    std::vector<std::string> marks = SplitLines(dir.Read("marks"));
    const auto start = std::find(marks.begin(), marks.end(), "start");
    const auto end = std::find(start, marks.end(), "end");
    ASSERT_NE(end, marks.end()) << dir.Read("marks");
    const int ticks_inside = static_cast<int>(std::count(start, end, "tick"));
    if (parallel) {
      // The windows of 5.5 s: five or six of them, each one tick (a few to
      // spare for a loaded machine).
      EXPECT_GE(ticks_inside, 3) << dir.Read("marks");
    } else {
      EXPECT_EQ(ticks_inside, 0) << dir.Read("marks");
    }
  }
}

// A record every second whose command takes 2.5 s: a run starts only once
// the one before has ended, and each window in between is logged once.
TEST_F(ParallelE2eTest, ARecordNeverOverlapsItselfAndEachSkippedWindowIsLoggedOnce) {
  Write({"parallel!=yes", std::string(kEverySecond) + "sleep 2.5"});
  MavikProcess mavik(dir_, Piped());
  ASSERT_TRUE(Eventually([&] { return Logged(": (001/0003) :") == 1; }));
  mavik.Type("\x1b");
  ASSERT_EQ(mavik.Wait(), 0);
  const std::vector<std::string> fields = Fields();
  std::vector<std::string> order;
  for (const std::string& field : fields) {
    if (field.rfind(": (001/", 0) == 0 || field.rfind("! skip", 0) == 0) order.push_back(field);
  }
  // Start, skips, end, start, skips, end, start (ended by the ESC).
  int running = 0;
  int skips_since_start = 0;
  for (const std::string& field : order) {
    if (field.find(") :") != std::string::npos && field.find("end") == std::string::npos) {
      EXPECT_EQ(running, 0) << "a run started beside its record's own";
      running = 1;
      skips_since_start = 0;
    } else if (field.find("end") != std::string::npos) {
      EXPECT_EQ(running, 1);
      running = 0;
      if (field != ": (001/0003) end :  ") {
        EXPECT_GE(skips_since_start, 1) << field;
      }
    } else {
      EXPECT_EQ(running, 1) << "a skip with nothing running";
      ++skips_since_start;
    }
  }
  // Each skip line is a window of its own: no two in the same second.
  std::vector<std::string> seconds;
  const std::string log = dir_.Read("run.log");
  for (const std::string& line : SplitLines(log)) {
    if (line.find(":! skip (001) busy") == std::string::npos) continue;
    seconds.push_back(line.substr(line.find(" at ") + 4, 21));
  }
  EXPECT_GE(seconds.size(), 2u);
  EXPECT_EQ(std::set<std::string>(seconds.begin(), seconds.end()).size(), seconds.size()) << log;
}

// A stop with three commands running, one of which ignores SIGTERM: each
// gets its result line (the stubborn one SIGKILL's), then the shutdown.
TEST_F(ParallelE2eTest, AStopEndsEveryRunThenTheShutdownRuns) {
  Write({"parallel!=3", "wait=??-???-????, ??:??:?? sleep 60",
         "wait=??-???-????, ??:??:?? sleep 61",
         "wait=??-???-????, ??:??:?? trap '' TERM; touch trapped; sleep 62; sleep 62"});
  MavikProcess mavik(dir_, Piped());
  ASSERT_TRUE(Eventually([&] { return dir_.Exists("trapped"); }));
  mavik.Signal(SIGTERM);
  ASSERT_EQ(mavik.Wait(), 255);
  const std::vector<std::string> log = LogMessages(dir_.Read("run.log"));
  EXPECT_EQ(CountOf(log, LoggedLine("ret: (Ex=271;Er=  0)")), 2) << dir_.Read("run.log");
  EXPECT_EQ(CountOf(log, LoggedLine("ret: (Ex=265;Er=  0)")), 1) << dir_.Read("run.log");
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(Logged(": (00" + std::to_string(k) + "/0001) end :"), 1) << k;
  }
  ASSERT_GE(log.size(), kShutdownLines.size());
  EXPECT_EQ(
      std::vector<std::string>(log.end() - static_cast<long>(kShutdownLines.size()), log.end()),
      kShutdownLines);
  EXPECT_TRUE(dir_.Exists("bye.ran"));
}

// Under a terminal the keys stay the waiter's while a command runs: '?'
// lists, ESC ends, and the command reads the null device, not the keys.
TEST_F(ParallelE2eTest, KeysWhileCommandsRun) {
  Write({"parallel!=", std::string(kEverySecond) + "sh -c 'cat > typed; sleep 60'"});
  MavikProcess mavik(dir_);
  ASSERT_TRUE(mavik.WaitFor("Start number 1 at this session"));
  mavik.Type("?");
  ASSERT_TRUE(mavik.WaitFor("-[?]-------- INFORMATION."));
  mavik.Type("\x1b");
  ASSERT_EQ(mavik.Wait(), 0);
  EXPECT_EQ(Logged(": (001/0001) end :"), 1);
  EXPECT_EQ(dir_.Read("typed"), "");
}

// Many copies with the switch on one log file, their commands ending in
// every order: every line whole, every run with exactly one end naming it.
TEST_F(ParallelE2eTest, ManyCopiesOnOneLogKeepEveryLineWhole) {
  constexpr int kCopies = 50;
  dir_.Write("shared.log", "");
  std::vector<std::unique_ptr<MavikProcess>> copies;
  for (int i = 0; i < kCopies; ++i) {
    const std::string name = "m" + std::to_string(100 + i);
    // Three records of different lengths, so ends cross starts.
    dir_.Write(name + ".cfg",
               Config({"logfile=shared.log", "parallel!=",
                       std::string(kEverySecond) + "sleep 0." + std::to_string(i % 10),
                       std::string(kEverySecond) + "sleep 1." + std::to_string((i * 7) % 10),
                       std::string(kEverySecond) + "true"}));
    MavikOptions options = Piped();
    options.name = name;
    copies.push_back(std::make_unique<MavikProcess>(dir_, options));
  }
  ASSERT_TRUE(Eventually([&] {
    return CountOf(LogMessageFields(dir_.Read("shared.log")), ": (002/0002) end :  ") >= kCopies;
  }));
  for (auto& copy : copies) copy->Signal(SIGTERM);
  for (auto& copy : copies) EXPECT_EQ(copy->Wait(60000), 255);

  const std::regex whole(
      R"(M1\d\d        :.{20} at [ 0-9]\d-[A-Z]{3}-\d{4}, \d\d:\d\d:\d\d\.\d\d \(MaxAvail=\d+\))");
  std::map<std::string, int> starts;
  std::map<std::string, int> ends;
  for (const std::string& line : SplitLines(dir_.Read("shared.log"))) {
    if (line.empty() || line.rfind("Created at", 0) == 0 || line.rfind("----", 0) == 0) continue;
    ASSERT_TRUE(std::regex_match(line, whole)) << line;
    const std::string who = line.substr(0, 4);
    const std::string field = line.substr(13, 20);
    if (field.rfind(": (", 0) == 0 && field.find(") :") != std::string::npos) {
      ++starts[who + field.substr(2, 10)];
    } else if (field.rfind(": (", 0) == 0 && field.find(") end :") != std::string::npos) {
      ++ends[who + field.substr(2, 10)];
    }
  }
  EXPECT_GE(starts.size(), static_cast<std::size_t>(3 * kCopies));
  for (const auto& [run, n] : starts) {
    EXPECT_EQ(n, 1) << run;
    EXPECT_EQ(ends[run], 1) << run;
  }
  EXPECT_EQ(ends.size(), starts.size());
}

// As process 1 with commands that leave orphans, no zombie stays beyond
// the next look.
TEST_F(ParallelE2eTest, AsProcessOneNoOrphanStaysAZombie) {
  if (std::system("unshare --pid --fork --mount-proc true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "unshare --pid --fork --mount-proc was refused: no PID namespace here";
  }
  Write({"parallel!=", "wait=??-???-????, ??:??:?? sh -c 'sleep 0.05 & sleep 0.2 & exit 3'",
         std::string(kEverySecond) + "sleep 2"});
  MavikOptions options = Piped();
  options.stdin_null = true;
  options.launcher = {"/usr/bin/unshare", "--pid", "--fork", "--mount-proc"};
  MavikProcess mavik(dir_, options);
  ASSERT_TRUE(mavik.WaitFor("Start number 20 at this session"));
  const std::vector<pid_t> launcher_children = ChildrenOf(mavik.pid());
  ASSERT_EQ(launcher_children.size(), 1u);
  const pid_t waiter = launcher_children[0];
  std::vector<pid_t> zombies;
  for (pid_t child : ChildrenOf(waiter)) {
    if (IsZombie(child)) zombies.push_back(child);
  }
  ASSERT_TRUE(mavik.WaitFor("Start number 30 at this session"));
  for (pid_t child : ChildrenOf(waiter)) {
    for (pid_t zombie : zombies) EXPECT_NE(child, zombie) << "a zombie stayed";
  }
  kill(waiter, SIGTERM);
  ASSERT_EQ(mavik.Wait(), 255);
  EXPECT_GE(Logged("ret: (Ex=  3;Er=  0)"), 20);
}

}  // namespace
}  // namespace mavik::e2e
