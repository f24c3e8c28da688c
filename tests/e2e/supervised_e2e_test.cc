// The real waiter as a supervisor runs it: stopped while a long command
// runs, asked for its list with SIGUSR1 instead of a key, and as process 1 of
// a PID namespace (a container), where it inherits every orphan.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"

namespace mavik::e2e {
namespace {

std::vector<std::string> Tail(const std::vector<std::string>& lines, std::size_t n) {
  if (lines.size() < n) return lines;
  return std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(n), lines.end());
}

class SupervisedE2eTest : public ::testing::Test {
 protected:
  std::vector<std::string> Log() const { return LogMessages(dir_.Read("run.log")); }
  TempDir dir_;
};

// A supervisor's SIGTERM while a long command runs: the command gets it and
// ends, and the waiter ends through its shutdown sequence with 255, long
// before the command would have ended by itself.
TEST_F(SupervisedE2eTest, StopDuringALongCommandEndsItAndTheWaiter) {
  dir_.Write("run.log", "");
  dir_.Write("mavik.cfg", Config({"logfile=run.log", "bye.command=touch bye.ran",
                                  "command=echo long; sleep 30"}));
  MavikOptions options = Piped();
  options.stdin_null = true;
  MavikProcess mavik(dir_, options);
  ASSERT_TRUE(mavik.WaitFor("long"));
  mavik.Signal(SIGTERM);
  // The command alone would take half a minute.
  ASSERT_EQ(mavik.Wait(20000), 255);

  std::vector<std::string> expected = Logged({"echo long; sleep 30 ", "ret: (Ex=271;Er=  0)"});
  expected.insert(expected.end(), kShutdownLines.begin(), kShutdownLines.end());
  EXPECT_EQ(Tail(Log(), expected.size()), expected);
  EXPECT_TRUE(dir_.Exists("bye.ran"));
}

// SIGUSR1 prints the list with the current counts, as '?' does, and the
// waiter goes on waiting.
TEST_F(SupervisedE2eTest, ListSignalPrintsTheListAndTheWaiterGoesOn) {
  dir_.Write("run.log", "");
  dir_.Write("mavik.cfg", Config({"logfile=run.log", "wait=??-???-????, ??:??:?? true",
                                  "wait=??-???-1999, 00:00:00 echo never"}));
  MavikProcess mavik(dir_, Piped());
  ASSERT_TRUE(mavik.WaitFor("Start number 3 at this session"));
  mavik.Signal(SIGUSR1);
  ASSERT_TRUE(mavik.WaitFor("INFORMATION. Now waiting for events:"));
  ASSERT_TRUE(mavik.WaitFor("ONCE mode disabled, AFTERLIST mode disabled"));
  std::string out = mavik.Stdout();
  std::size_t list = out.find("INFORMATION. Now waiting for events:");
  std::size_t row = out.find("\n 1 ", list);
  ASSERT_NE(row, std::string::npos) << out;
  EXPECT_GE(std::atoi(out.substr(row + 4, 4).c_str()), 3) << out.substr(row, 60);
  EXPECT_NE(out.find("\n 2    0 ??-???-1999", list), std::string::npos) << out.substr(list);
  mavik.Type("\x1b");
  ASSERT_EQ(mavik.Wait(), 0);
}

// As process 1 of its own PID namespace the waiter reaps the orphans its
// commands leave (here a background sleep each firing), while each command's
// own exit word still reaches the log; SIGTERM ends it through the sequence.
TEST_F(SupervisedE2eTest, AsProcessOneItReapsOrphansAndKeepsExitWords) {
  if (std::system("unshare --pid --fork --mount-proc true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "unshare --pid --fork --mount-proc was refused: no PID namespace here";
  }
  dir_.Write("run.log", "");
  dir_.Write("mavik.cfg", Config({"logfile=run.log", "bye.command=touch bye.ran",
                                  "wait=??-???-????, ??:??:?? sleep 0.05 & exit 3"}));
  MavikOptions options = Piped();
  options.stdin_null = true;
  options.launcher = {"/usr/bin/unshare", "--pid", "--fork", "--mount-proc"};
  MavikProcess mavik(dir_, options);
  ASSERT_TRUE(mavik.WaitFor("Start number 20 at this session"));

  std::vector<pid_t> launcher_children = ChildrenOf(mavik.pid());
  ASSERT_EQ(launcher_children.size(), 1u);
  const pid_t waiter = launcher_children[0];
  // A zombie seen now may have ended a moment ago; it must be gone a few
  // passes later.
  std::vector<pid_t> zombies;
  for (pid_t child : ChildrenOf(waiter)) {
    if (IsZombie(child)) zombies.push_back(child);
  }
  ASSERT_TRUE(mavik.WaitFor("Start number 25 at this session"));
  for (pid_t child : ChildrenOf(waiter)) {
    for (pid_t zombie : zombies) EXPECT_NE(child, zombie) << "a zombie stayed";
  }
  EXPECT_LE(ChildrenOf(waiter).size(), 3u);

  kill(waiter, SIGTERM);
  ASSERT_EQ(mavik.Wait(), 255);
  std::vector<std::string> log = Log();
  int results = 0;
  for (const std::string& line : log) {
    if (line.find("ret: ") == std::string::npos || line == kShutdownLines[2]) continue;
    ++results;
    EXPECT_TRUE(line == LoggedLine("ret: (Ex=  3;Er=  0)") ||
                line == LoggedLine("ret: (Ex=271;Er=  0)"))
        << line;
  }
  EXPECT_GE(results, 20);
  EXPECT_EQ(Tail(log, kShutdownLines.size()), kShutdownLines);
}

}  // namespace
}  // namespace mavik::e2e
