// The real waiter with cron records, its wall clock moved by the preloaded
// library so that minutes pass in seconds: a record for every minute runs
// once at second 0 and sleeps between, a reload keeps what an unchanged
// record ran and starts a changed one, and mavik-config next tells the
// minutes the waiter runs.

#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"

namespace mavik::e2e {
namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

long long RealMs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// The offset that puts a moved clock at ms into a minute.
long long OffsetTo(long long ms_into_minute) { return 60000 - RealMs() % 60000 + ms_into_minute; }

class CronE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shim_ = std::string(MAVIK_TOOLS_DIR) + "/clock_shim.so";
    if (access(shim_.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << shim_;
    dir_.Write("run.log", "");
  }
  void MoveClock(long long offset_ms) {
    offset_ms_ = offset_ms;
    dir_.Write("offset", std::to_string(offset_ms));
  }
  MavikOptions Options() const {
    MavikOptions options = Piped();
    options.env["LD_PRELOAD"] = shim_;
    options.env["MAVIK_SHIM_OFFSET_FILE"] = dir_.PathOf("offset");
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env["ASAN_OPTIONS"] =
        std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    return options;
  }
  // mavik-config under the same moved clock; its standard output.
  std::string Tool(const std::string& arguments) {
    const std::string command = "cd '" + dir_.path() + "' && env LD_PRELOAD='" + shim_ +
                                "' MAVIK_SHIM_OFFSET_FILE='" + dir_.PathOf("offset") +
                                "' ASAN_OPTIONS=verify_asan_link_order=0 '" MAVIK_CONFIG_BINARY
                                "' " +
                                arguments + " >tool.out 2>tool.err";
    EXPECT_EQ(std::system(command.c_str()), 0) << dir_.Read("tool.err");
    return dir_.Read("tool.out");
  }

  std::string shim_;
  long long offset_ms_ = 0;
  TempDir dir_;
};

TEST_F(CronE2eTest, EveryMinuteRunsOnceAtSecondZeroAndSleepsBetween) {
  MoveClock(OffsetTo(57000));
  dir_.Write("mavik.cfg", Config({"logfile=run.log", "cron=* * * * * true"}));
  MavikProcess mavik(dir_, Options());
  ASSERT_TRUE(mavik.WaitFor("Started @ "));
  // Started inside a minute: it runs at once, then at the next second 0.
  ASSERT_TRUE(Eventually([&] { return EventStamps(mavik.Stdout()).size() >= 2; }, 15000));
  // Forward to second 57 of that minute: the next run is the next minute's
  // second 0, once.
  MoveClock(offset_ms_ + 57000);
  ASSERT_TRUE(Eventually([&] { return EventStamps(mavik.Stdout()).size() >= 3; }, 15000));
  SleepMs(1500);
  const std::vector<std::string> stamps = EventStamps(mavik.Stdout());
  ASSERT_EQ(stamps.size(), 3u) << mavik.Stdout();
  EXPECT_EQ(stamps[1].substr(19, 4), "00.0") << stamps[1];
  EXPECT_EQ(stamps[2].substr(19, 4), "00.0") << stamps[2];
  EXPECT_NE(stamps[1].substr(0, 18), stamps[2].substr(0, 18)) << "two minutes";
  EXPECT_EQ(Occurrences(mavik.Stdout(), "set to=* * * * * :"), 3);
  mavik.Type("\x1b");
  ASSERT_EQ(mavik.Wait(), 0);
  const std::vector<std::string> log = LogMessages(dir_.Read("run.log"));
  EXPECT_TRUE(Contains(log, LoggedLine(": (001/0003) :")));
}

TEST_F(CronE2eTest, AReloadKeepsAnUnchangedRecordsMinuteAndRunsAChangedOne) {
  MoveClock(OffsetTo(5000));
  dir_.Write("mavik.cfg",
             Config({"logfile=run.log", "cron=* * * * * echo same", "cron=* * * * * echo one"}));
  MavikProcess mavik(dir_, Options());
  ASSERT_TRUE(mavik.WaitFor("Parameters=one"));
  dir_.Write("mavik.cfg",
             Config({"logfile=run.log", "cron=* * * * * echo same", "cron=* * * * * echo two"}));
  mavik.Signal(SIGUSR2);
  ASSERT_TRUE(mavik.WaitFor("Parameters=two"));
  SleepMs(500);
  EXPECT_EQ(Occurrences(mavik.Stdout(), "Parameters=same"), 1) << "ran twice in one minute";
  EXPECT_EQ(Occurrences(mavik.Stdout(), "Parameters=two"), 1);
  mavik.Type("\x1b");
  ASSERT_EQ(mavik.Wait(), 0);
  const std::vector<std::string> log = LogMessages(dir_.Read("run.log"));
  EXPECT_TRUE(Contains(log, LoggedLine(": (001/0001) :")));
  EXPECT_TRUE(Contains(log, LoggedLine(": (002/0001) :")));
}

// The "first" stamps of next --json's windows, in order.
std::vector<std::string> FirstStamps(const std::string& json) {
  std::vector<std::string> stamps;
  const std::string key = "\"first\":\"";
  for (std::size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
    stamps.push_back(json.substr(at + key.size(), 24));
  }
  return stamps;
}

TEST_F(CronE2eTest, NextJsonTellsTheMinutesTheWaiterRuns) {
  MoveClock(OffsetTo(50000));
  dir_.Write("mavik.cfg", Config({"logfile=run.log", "cron=* * * * * true"}));
  const std::vector<std::string> told = FirstStamps(Tool("next --json --count 2 mavik"));
  ASSERT_EQ(told.size(), 2u);
  MavikProcess mavik(dir_, Options());
  ASSERT_TRUE(Eventually([&] { return !EventStamps(mavik.Stdout()).empty(); }, 15000));
  // On to second 57 or so, as minutes pass.
  MoveClock(offset_ms_ + 7000);
  ASSERT_TRUE(Eventually([&] { return EventStamps(mavik.Stdout()).size() >= 2; }, 15000));
  const std::vector<std::string> ran = EventStamps(mavik.Stdout());
  // The first is open already when both look (second 50 or so): the same
  // minute; the second begins at its second 0 in both.
  EXPECT_EQ(ran[0].substr(0, 18), told[0].substr(0, 18));
  EXPECT_EQ(ran[1].substr(0, 22), told[1].substr(0, 22));
  EXPECT_EQ(told[1].substr(18), ":00.00");
  mavik.Type("\x1b");
  ASSERT_EQ(mavik.Wait(), 0);
}

}  // namespace

// check on cron lines that crontab would refuse: each named with its line
// and what is wrong, and the sound ones let be.
TEST(CronCheckE2eTest, EveryBrokenLineIsNamedWithItsLine) {
  const struct {
    const char* line;
    const char* said;  // after "x.cfg:N: error: the crontab fields are wrong: "
  } cases[] = {
      {"cron=60 * * * * true", "minute: \"60\" is out of range 0-59"},
      {"cron=*/0 * * * * true", "minute: step \"0\" is not from 1 to 59"},
      {"cron=0 9 * * MON-FOO true", "day of week: \"FOO\" is an unknown name"},
      {"cron=0 9 * * true",
       "too few fields: five time fields (or a @macro) and a command are "
       "needed, 5 words given"},
      {"cron=0 0 30 FEB * true", "day of month \"30\" never comes in month \"FEB\""},
      {"cron=@reboot true", "@reboot has no time to wait for: use a command= entry"},
  };
  TempDir dir;
  std::string config = "logfile=nul\ncron=*/15 9-17 * * MON-FRI true\n";
  for (const auto& c : cases) config += std::string(c.line) + "\n";
  dir.Write("x.cfg", config);
  const std::string command = "cd '" + dir.path() +
                              "' && '" MAVIK_CONFIG_BINARY
                              "' check x.cfg >tool.out 2>&1; echo $? >tool.rc";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string out = dir.Read("tool.out");
  EXPECT_EQ(std::atoi(dir.Read("tool.rc").c_str()), 2) << out;
  int line = 3;
  for (const auto& c : cases) {
    const std::string said = "x.cfg:" + std::to_string(line++) +
                             ": error: the crontab fields are wrong: " + c.said +
                             "; the record never runs";
    EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
  }
  EXPECT_EQ(out.find("x.cfg:2:"), std::string::npos) << out;
  EXPECT_NE(out.find(std::to_string(std::size(cases)) + " error(s)"), std::string::npos) << out;
}

// compile and dump keep cron records as written, beside the wait records.
TEST(CronCheckE2eTest, CompileAndDumpKeepThem) {
  TempDir dir;
  dir.Write("x.cfg", Config({"wait=??-???-????, 12:00 echo noon",
                             "cron=*/15 9-17 * * MON-FRI echo work", "cron=@daily *shutdown"}));
  const std::string command = "cd '" + dir.path() +
                              "' && '" MAVIK_CONFIG_BINARY
                              "' compile x.cfg x.cf && '" MAVIK_CONFIG_BINARY
                              "' dump x.cf >tool.out 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << dir.Read("tool.out");
  EXPECT_EQ(dir.Read("tool.out"),
            "WAIT=??-???-????, 12:00 echo noon\nCRON=*/15 9-17 * * MON-FRI echo work\n"
            "CRON=@daily *shutdown\n");
}

}  // namespace mavik::e2e
