// The real waiter on the real clock, where the sleep between windows meets
// the world: the waiter stopped and continued across a window, an orphan
// that ends while it sleeps as process 1, stops while a command or a
// bye.command will not end, and (with a preloaded library that moves its
// wall clock) a clock that is set while it sleeps.

#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"

namespace mavik::e2e {
namespace {

constexpr std::string_view kNeverFires = "wait=??-???-1999, 00:00:00 echo never";

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The second of the minute of a stamp " 5-JAN-2027, 03:04:05.06".
int SecondOf(const std::string& stamp) { return std::atoi(stamp.substr(19, 2).c_str()); }

// The local time of day now, in seconds and a fraction.
double LocalSecondsNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec * 1e-9;
}

class WallClockE2eTest : public ::testing::Test {
 protected:
  std::vector<std::string> Log() const { return LogMessages(dir_.Read("run.log")); }
  TempDir dir_;
};

// Stopped just after a window and continued after the next window's start
// (that one is lost, as in any loop), the waiter fires the window after that
// on time: the time it was stopped is not added to its sleep.
TEST_F(WallClockE2eTest, StoppedAcrossAWindowFiresTheNextOnTime) {
  dir_.Write("run.log", "");
  dir_.Write("mavik.cfg", Config({"logfile=run.log", "wait=??-???-????, ??:??:?0.0? true",
                                  "wait=??-???-????, ??:??:?5.0? true"}));
  MavikProcess mavik(dir_, Piped());
  ASSERT_TRUE(Eventually([&] { return EventStamps(mavik.Stdout()).size() >= 1; }));
  // Stopped half a second after a window, for seven seconds: the window 5 s
  // on passes meanwhile, and the old sleep would have had 4.5 s left.
  const std::size_t before = EventStamps(mavik.Stdout()).size();
  const int stopped_after = SecondOf(EventStamps(mavik.Stdout()).back());
  SleepMs(500);
  mavik.Signal(SIGSTOP);
  SleepMs(7000);
  const double continued = LocalSecondsNow();
  mavik.Signal(SIGCONT);
  ASSERT_TRUE(Eventually([&] { return EventStamps(mavik.Stdout()).size() > before; }));
  const std::string next = EventStamps(mavik.Stdout())[before];
  // The first window that opens after the continue; one in its first tenth
  // of a second then may still be caught, or just missed.
  const int first = static_cast<int>((continued - 0.1) / 5 + 1) * 5 % 60;
  const bool edge = continued - 5 * static_cast<int>(continued / 5) < 0.2;
  EXPECT_TRUE(SecondOf(next) == first || (edge && SecondOf(next) == (first + 5) % 60))
      << "stopped after second " << stopped_after << ", continued at " << continued << ", fired "
      << next;
  mavik.Type("\x1b");
  ASSERT_EQ(mavik.Wait(), 0);
}

// As process 1 of a PID namespace with no window near, an orphan that ends
// is reaped at once, not at the next minute.
TEST_F(WallClockE2eTest, AsProcessOneAnOrphanIsReapedWithNoWindowNear) {
  if (std::system("unshare --pid --fork --mount-proc true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "unshare --pid --fork --mount-proc was refused: no PID namespace here";
  }
  // Far from a minute, where the old sleep woke: the orphan's end must be
  // what wakes the waiter.
  ASSERT_TRUE(Eventually(
      [] {
        const int second = static_cast<int>(LocalSecondsNow()) % 60;
        return second >= 2 && second < 40;
      },
      70000));
  dir_.Write("run.log", "");
  dir_.Write("mavik.cfg",
             Config({"logfile=run.log", "command=sleep 3 & echo orphan left", kNeverFires}));
  MavikOptions options = Piped();
  options.stdin_null = true;
  options.launcher = {"/usr/bin/unshare", "--pid", "--fork", "--mount-proc"};
  MavikProcess mavik(dir_, options);
  ASSERT_TRUE(mavik.WaitFor("Started @ "));
  std::vector<pid_t> launcher_children = ChildrenOf(mavik.pid());
  ASSERT_EQ(launcher_children.size(), 1u);
  const pid_t waiter = launcher_children[0];
  std::vector<pid_t> orphans = ChildrenOf(waiter);
  ASSERT_EQ(orphans.size(), 1u) << "the background sleep, adopted";
  const pid_t orphan = orphans[0];
  // Gone, or seen as a zombie first and then gone.
  bool seen_zombie = false;
  EXPECT_TRUE(Eventually(
      [&] {
        if (IsZombie(orphan)) seen_zombie = true;
        return ChildrenOf(waiter).empty();
      },
      10000))
      << "the orphan stayed" << (seen_zombie ? " a zombie" : "");
  kill(waiter, SIGTERM);
  ASSERT_EQ(mavik.Wait(), 255);
  EXPECT_TRUE(Contains(Log(), LoggedLine("- Normal shutdown")));
}

// A command that ignores the stop is ended 5 s after it, its result logged;
// the bye.command that then hangs as well gets its own short time, and the
// one behind it still runs: the whole stop is over in seconds, not when the
// command would have ended, with every line in the log.
TEST_F(WallClockE2eTest, AStopEndsACommandThatIgnoresItAndAByeCommandThatHangs) {
  dir_.Write("run.log", "");
  dir_.Write("mavik.cfg",
             Config({"logfile=run.log", "bye.command=sleep 30", "bye.command=touch bye.ran",
                     "command=trap '' TERM; echo ignoring; sleep 30"}));
  MavikOptions options = Piped();
  options.stdin_null = true;
  MavikProcess mavik(dir_, options);
  ASSERT_TRUE(mavik.WaitFor("ignoring"));
  mavik.Signal(SIGTERM);
  // A ceiling well short of the 30 s the command and bye.command would take.
  ASSERT_EQ(mavik.Wait(15000), 255);

  const std::vector<std::string> log = Log();
  const std::vector<std::string> killed = Logged({"ret: (Ex=265;Er=  0)"});
  std::vector<std::string> expected =
      Logged({"trap '' term; echo ignoring; sleep 30 ", "ret: (Ex=265;Er=  0)", "- END   {Main}"});
  for (const std::string& line : expected) EXPECT_TRUE(Contains(log, line)) << line;
  int kills = 0;
  for (const std::string& line : log) kills += line == killed[0];
  EXPECT_EQ(kills, 2) << "the command and the hanging bye.command";
  EXPECT_TRUE(Contains(log, LoggedLine("touch bye.ran ")));
  EXPECT_TRUE(Contains(log, LoggedLine("- Normal shutdown")));
  EXPECT_TRUE(dir_.Exists("bye.ran"));
}

// A bye.command that hangs after a stop that found nothing running is ended
// at the bound too, and the shutdown goes on.
TEST_F(WallClockE2eTest, AStopEndsAHangingByeCommand) {
  dir_.Write("run.log", "");
  dir_.Write("mavik.cfg", Config({"logfile=run.log", "bye.command=echo hanging; exec sleep 30",
                                  "bye.command=touch bye.ran", kNeverFires}));
  MavikOptions options = Piped();
  options.stdin_null = true;
  MavikProcess mavik(dir_, options);
  ASSERT_TRUE(mavik.WaitFor("Started @ "));
  mavik.Signal(SIGTERM);
  ASSERT_EQ(mavik.Wait(15000), 255);

  const std::vector<std::string> expected =
      Logged({"- END   {Main}", "echo hanging; exec sleep 30 ", "ret: (Ex=265;Er=  0)",
              "touch bye.ran ", "ret: (Ex=  0;Er=  0)", "- Normal shutdown", ""});
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(
      std::vector<std::string>(log.end() - static_cast<std::ptrdiff_t>(expected.size()), log.end()),
      expected);
  EXPECT_TRUE(dir_.Exists("bye.ran"));
}

// With its wall clock moved by the preloaded library: set forward while it
// sleeps toward a window half a minute off, the waiter wakes at the notice
// and fires the window on time (its old sleep would have run on past it);
// set back after it fired, it fires the window again.
TEST_F(WallClockE2eTest, ASettingOfTheClockWakesTheSleep) {
  const std::string shim = std::string(MAVIK_TOOLS_DIR) + "/clock_shim.so";
  if (access(shim.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << shim;
  // The offset that puts the waiter's clock at second 0.5 of a minute.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long long now_ms = now.tv_sec * 1000LL + now.tv_nsec / 1000000;
  long long offset_ms = 60000 - now_ms % 60000 + 500;
  dir_.Write("offset", std::to_string(offset_ms));
  dir_.Write("run.log", "");
  dir_.Write("mavik.cfg", Config({"logfile=run.log", "wait=??-???-????, ??:??:30 true"}));
  MavikOptions options = Piped();
  options.env["LD_PRELOAD"] = shim;
  options.env["MAVIK_SHIM_OFFSET_FILE"] = dir_.PathOf("offset");
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env["ASAN_OPTIONS"] =
      std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
  MavikProcess mavik(dir_, options);
  ASSERT_TRUE(mavik.WaitFor("Started @ "));
  // Asleep toward second 30 now; 25 s forward, to second 26 or so.
  SleepMs(1000);
  offset_ms += 25000;
  dir_.Write("offset", std::to_string(offset_ms));
  ASSERT_TRUE(Eventually([&] { return !EventStamps(mavik.Stdout()).empty(); }, 15000))
      << "the window at second 30 was missed";
  EXPECT_EQ(SecondOf(EventStamps(mavik.Stdout())[0]), 30);

  // Two seconds later, the window over, back by ten: second 30 comes round
  // again.
  SleepMs(2000);
  const std::size_t fired = EventStamps(mavik.Stdout()).size();
  offset_ms -= 10000;
  dir_.Write("offset", std::to_string(offset_ms));
  ASSERT_TRUE(Eventually([&] { return EventStamps(mavik.Stdout()).size() > fired; }, 15000))
      << "the window did not come round again";
  const std::vector<std::string> stamps = EventStamps(mavik.Stdout());
  EXPECT_EQ(SecondOf(stamps[fired]), 30);
  EXPECT_EQ(stamps[fired].substr(0, 19), stamps[0].substr(0, 19)) << "the same minute again";
  mavik.Type("\x1b");
  ASSERT_EQ(mavik.Wait(), 0);
}

}  // namespace
}  // namespace mavik::e2e
