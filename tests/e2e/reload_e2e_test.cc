// A running waiter given a changed configuration: by SIGUSR2, or seen by
// "watch!" in the files' folders. A configuration read whole replaces the
// running one and keeps the counts of unchanged records; one that cannot be
// read whole is refused and the running one goes on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "config/compiled_file_format.h"
#include "tests/e2e/harness.h"

namespace mavik::e2e {
namespace {

constexpr const char* kEveryPass = "wait=??-???-????, ??:??:?? ";
constexpr const char* kNever = "wait=??-???-1999, 00:00:00 ";

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The waiter has set up its watch: it holds an inotify descriptor with at
// least one folder watched. Start-up logs its begin before the watch is set;
// a change made in between is seen too (the watch starts from the files as
// read), but a test that waits for this knows the wake-up is the watch's.
bool Watching(pid_t pid) {
  return Eventually([pid] {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fdinfo";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
      if (ReadProc(entry.path().string()).find("inotify wd:") != std::string::npos) return true;
    }
    return false;
  });
}

// A compiled file of these key and value texts.
std::string Compiled(std::initializer_list<std::string> texts) {
  std::string bytes;
  for (const std::string& text : texts) bytes += TextRecord(text);
  return bytes;
}

// The count in the row of record k of the last list on the output; -1 when
// there is none.
int ListedCount(const std::string& out, int k) {
  const std::size_t list = out.rfind("INFORMATION. Now waiting for events:");
  if (list == std::string::npos) return -1;
  char head[8];
  std::snprintf(head, sizeof head, "\n%2d ", k);
  const std::size_t row = out.find(head, list);
  if (row == std::string::npos) return -1;
  return std::atoi(out.substr(row + 4, 4).c_str());
}

class ReloadE2eTest : public ::testing::Test {
 protected:
  std::vector<std::string> Log(const std::string& name = "run.log") const {
    return LogMessages(dir_.Read(name));
  }
  int LoggedTimes(const std::string& message, const std::string& name = "run.log") const {
    const std::vector<std::string> log = Log(name);
    return static_cast<int>(std::count(log.begin(), log.end(), LoggedLine(message)));
  }
  // Saves the way editors and template tools do: a new file renamed over.
  void SaveByRename(const std::string& name, const std::string& text) const {
    dir_.Write(name + ".tmp", text);
    ASSERT_EQ(std::rename(dir_.PathOf(name + ".tmp").c_str(), dir_.PathOf(name).c_str()), 0);
  }
  // Removes a marker a record touches and waits for the record to make it
  // again: the configuration that has it is running.
  bool FiresAgain(const std::string& marker) const {
    std::remove(dir_.PathOf(marker).c_str());
    return Eventually([&] { return dir_.Exists(marker); });
  }
  bool Logged(const std::string& message, const std::string& name = "run.log") const {
    return Eventually([&] { return LoggedTimes(message, name) > 0; });
  }
  TempDir dir_;
};

// A record changed and one added: the added one fires, the unchanged one
// keeps its count, the changed one starts at 0, and the reload is logged.
// The unchanged record's text is the same as written while the reference in
// it now names a moment long past, so after the reload its count stays.
TEST_F(ReloadE2eTest, SignalReplacesRecordsAndKeepsUnchangedCounts) {
  dir_.Write("run.log", "");
  dir_.Write("mavik.cfg", Config({"logfile=run.log", "when=??-???-????, ??:??:??",
                                  "wait=%when% true", std::string(kEveryPass) + "echo old"}));
  MavikProcess mavik(dir_, Piped());
  ASSERT_TRUE(mavik.WaitFor("Start number 20 at this session"));

  dir_.Write("mavik.cfg", Config({"logfile=run.log", "when=??-???-1999, 00:00:00",
                                  "wait=%when% true", std::string(kNever) + "echo changed",
                                  std::string(kEveryPass) + "touch added.fired"}));
  mavik.Signal(SIGUSR2);
  ASSERT_TRUE(Logged("< reload mavik.cfg"));
  ASSERT_TRUE(Eventually([&] { return dir_.Exists("added.fired"); }));
  const std::size_t before = mavik.Stdout().size();
  mavik.Signal(SIGUSR1);
  ASSERT_TRUE(Eventually(
      [&] { return mavik.Stdout().find("AFTERLIST mode disabled", before) != std::string::npos; }));
  const std::string out = mavik.Stdout();
  EXPECT_GE(ListedCount(out, 1), 10) << out.substr(before);
  EXPECT_EQ(ListedCount(out, 2), 0) << out.substr(before);
  EXPECT_GE(ListedCount(out, 3), 1) << out.substr(before);
  EXPECT_NE(out.find(" 2    0 ??-???-1999, 00:00:00 echo changed", before), std::string::npos);
  // Start-up lines are not written again.
  EXPECT_EQ(LoggedTimes("+ BEGIN {Main}"), 1);
  mavik.Signal(SIGTERM);
  EXPECT_EQ(mavik.Wait(), 255);
}

// Each configuration that cannot be read whole is refused with its reason
// and file, on the screen and in the log, and the running one goes on.
TEST_F(ReloadE2eTest, BrokenConfigurationIsRefusedAndTheRunningOneGoesOn) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> break_it;
    const char* screen;
    const char* logged;
  };
  std::string heap_filler;
  for (int i = 0; i < 1200; ++i) heap_filler += "filler=" + std::string(40, 'x') + "\n";
  const std::vector<Case> cases = {
      {"a damaged compiled file",
       [](const TempDir& dir) { dir.Write("extra.cf", std::string("\x09\x00\x05wait", 7)); },
       "extra.cf: damaged, ends inside a record.", "! reload damaged"},
      {"a missing main file",
       [](const TempDir& dir) { std::remove(dir.PathOf("mavik.cfg").c_str()); },
       "mavik.cfg: cannot be opened: ", "! reload missing"},
      {"a heap overflow",
       [&](const TempDir& dir) {
         dir.Write("mavik.cfg", Config({"logfile=run.log", "load=extra.cf"}) + heap_filler);
       },
       "mavik.cfg: out of memory", "! reload memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("run.log", "");
    dir.Write("mavik.cfg", Config({"logfile=run.log", "load=extra.cf"}));
    dir.Write("extra.cf", Compiled({"WAIT", std::string(kEveryPass + 5) + "touch old.fired"}));
    MavikProcess mavik(dir, Piped());
    ASSERT_TRUE(Eventually([&] { return dir.Exists("old.fired"); }));
    c.break_it(dir);
    mavik.Signal(SIGUSR2);
    ASSERT_TRUE(mavik.WaitFor(c.screen)) << mavik.Screen();
    EXPECT_NE(mavik.Screen().find("Reload refused: "), std::string::npos);
    ASSERT_TRUE(Eventually([&] {
      const std::vector<std::string> log = LogMessages(dir.Read("run.log"));
      return std::count(log.begin(), log.end(), LoggedLine(c.logged)) == 1;
    })) << dir.Read("run.log");
    std::remove(dir.PathOf("old.fired").c_str());
    EXPECT_TRUE(Eventually([&] { return dir.Exists("old.fired"); }));
    const std::vector<std::string> log = LogMessages(dir.Read("run.log"));
    EXPECT_EQ(std::count(log.begin(), log.end(), LoggedLine("< reload mavik.cfg")), 0);
    mavik.Signal(SIGTERM);
    EXPECT_EQ(mavik.Wait(), 255);
  }
}

// The new configuration's log file takes the lines from the reload on, and
// its bye entries are the ones the end runs.
TEST_F(ReloadE2eTest, NewLogFileAndByeEntriesTakeOver) {
  dir_.Write("run.log", "");
  dir_.Write("new.log", "");
  dir_.Write("mavik.cfg",
             Config({"logfile=run.log", "bye.echo=old bye", std::string(kNever) + "echo never"}));
  MavikProcess mavik(dir_, Piped());
  ASSERT_TRUE(Logged("+ BEGIN {Main}"));
  dir_.Write("mavik.cfg", Config({"logfile=new.log", "bye.echo=new bye", "echo start only",
                                  std::string(kEveryPass) + "true"}));
  mavik.Signal(SIGUSR2);
  ASSERT_TRUE(Logged("< reload mavik.cfg", "new.log")) << dir_.Read("run.log") << mavik.Screen();
  ASSERT_TRUE(Logged(": time event :", "new.log"));
  mavik.Signal(SIGTERM);
  EXPECT_EQ(mavik.Wait(), 255);
  EXPECT_EQ(LoggedTimes("- Normal shutdown", "new.log"), 1);
  EXPECT_EQ(LoggedTimes("- Normal shutdown"), 0);
  EXPECT_EQ(LoggedTimes(": time event :"), 0);
  EXPECT_NE(mavik.Screen().find("new bye"), std::string::npos);
  EXPECT_EQ(mavik.Screen().find("old bye"), std::string::npos);
  EXPECT_EQ(mavik.Screen().find("start only"), std::string::npos);
}

// A reload asked for by the command that runs (its shell's parent is the
// waiter) is taken after it has ended: its result line comes first.
TEST_F(ReloadE2eTest, ReloadDuringACommandComesAfterIt) {
  dir_.Write("run.log", "");
  dir_.Write("mavik.cfg",
             Config({"logfile=run.log", std::string(kEveryPass) +
                                            "test -e asked || (touch asked; kill -USR2 $PPID; "
                                            "sleep 1; touch ran)"}));
  MavikProcess mavik(dir_, Piped());
  ASSERT_TRUE(Logged("< reload mavik.cfg"));
  EXPECT_TRUE(dir_.Exists("ran"));
  const std::vector<std::string> log = Log();
  const auto reload = std::find(log.begin(), log.end(), LoggedLine("< reload mavik.cfg"));
  ASSERT_NE(reload, log.begin());
  EXPECT_EQ(*(reload - 1), LoggedLine("ret: (Ex=  0;Er=  0)")) << dir_.Read("run.log");
  mavik.Signal(SIGTERM);
  EXPECT_EQ(mavik.Wait(), 255);
}

// In ONCE mode the wait after a command is not cut short by a reload: it is
// taken once a key has ended the wait.
TEST_F(ReloadE2eTest, ReloadDuringTheOnceWaitComesAfterIt) {
  dir_.Write("run.log", "");
  dir_.Write("mavik.cfg",
             Config({"logfile=run.log", "once!=", std::string(kEveryPass) + "kill -USR2 $PPID"}));
  MavikProcess mavik(dir_, Piped());
  ASSERT_TRUE(mavik.WaitFor("Waiting (ONCE switch)..."));
  // Nothing marks the wait's steps from outside; two of its half-second
  // steps go by before the log is looked at.
  SleepMs(1200);
  EXPECT_EQ(LoggedTimes("< reload mavik.cfg"), 0) << dir_.Read("run.log");
  mavik.Type("x");
  ASSERT_TRUE(Logged("< reload mavik.cfg"));
  mavik.Signal(SIGTERM);
  EXPECT_EQ(mavik.Wait(), 255);
}

// A stop while the reload reads (here held up by an include that reads
// like /dev/zero: a sparse file of a terabyte) wins: the end runs with the
// running configuration.
TEST_F(ReloadE2eTest, StopDuringAReloadEndsWithTheRunningConfiguration) {
  dir_.Write("run.log", "");
  dir_.Write("mavik.cfg",
             Config({"logfile=run.log", "bye.echo=old bye", std::string(kNever) + "echo never"}));
  MavikProcess mavik(dir_, Piped());
  ASSERT_TRUE(Logged("+ BEGIN {Main}"));
  const int fd = open(dir_.PathOf("slow.cfg").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const bool sparse = ftruncate(fd, off_t{1} << 40) == 0;
  close(fd);
  if (!sparse) GTEST_SKIP() << "the temporary folder takes no sparse file of a terabyte";
  dir_.Write("mavik.cfg", Config({"logfile=run.log", "bye.echo=new bye", "include=slow.cfg",
                                  std::string(kNever) + "echo never"}));
  mavik.Signal(SIGUSR2);
  // The reload is reading once the waiter holds the include open.
  const std::string fds = "/proc/" + std::to_string(mavik.pid()) + "/fd";
  ASSERT_TRUE(Eventually([&] {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
      std::error_code link_ec;
      const auto target = std::filesystem::read_symlink(entry.path(), link_ec);
      if (!link_ec && target.filename() == "slow.cfg") return true;
    }
    return false;
  }));
  mavik.Signal(SIGTERM);
  EXPECT_EQ(mavik.Wait(), 255);
  EXPECT_NE(mavik.Screen().find("old bye"), std::string::npos) << mavik.Screen();
  EXPECT_EQ(mavik.Screen().find("new bye"), std::string::npos);
  EXPECT_EQ(LoggedTimes("< reload mavik.cfg"), 0);
  EXPECT_EQ(LoggedTimes("- Normal shutdown"), 1);
}

// watch!: each way a file is replaced or written is seen, and the new
// record fires; several changes within a second are one reload.
TEST_F(ReloadE2eTest, WatchSeesEachWayAFileChanges) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> change;
  };
  const std::string head = Config({"logfile=run.log", "watch!=", "include=inc.cfg"});
  const std::string changed = head + Config({std::string(kEveryPass) + "touch new.fired"});
  const std::vector<Case> cases = {
      {"a save by rename",
       [&](const TempDir& dir) {
         dir.Write("mavik.cfg.tmp", changed);
         std::rename(dir.PathOf("mavik.cfg.tmp").c_str(), dir.PathOf("mavik.cfg").c_str());
       }},
      {"a write in place, in three steps",
       [&](const TempDir& dir) {
         dir.Write("mavik.cfg", head);
         dir.Write("mavik.cfg", head + "#");
         dir.Write("mavik.cfg", changed);
       }},
      {"an include changed",
       [](const TempDir& dir) {
         dir.Write("inc.cfg", Config({std::string(kEveryPass) + "touch new.fired"}));
       }},
      {"a file that appears",
       [](const TempDir& dir) {
         dir.Write("mavik.cf", Compiled({"WAIT", std::string(kEveryPass + 5) + "touch new.fired"}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("run.log", "");
    dir.Write("inc.cfg", "");
    dir.Write("mavik.cfg", head + Config({std::string(kNever) + "echo never"}));
    MavikProcess mavik(dir, Piped());
    ASSERT_TRUE(Eventually([&] {
      const std::vector<std::string> log = LogMessages(dir.Read("run.log"));
      return std::count(log.begin(), log.end(), LoggedLine("+ BEGIN {Main}")) == 1;
    }));
    ASSERT_TRUE(Watching(mavik.pid()));
    c.change(dir);
    ASSERT_TRUE(Eventually([&] { return dir.Exists("new.fired"); })) << dir.Read("run.log");
    const std::vector<std::string> log = LogMessages(dir.Read("run.log"));
    EXPECT_EQ(std::count(log.begin(), log.end(), LoggedLine("< reload mavik.cfg")), 1)
        << dir.Read("run.log");
    mavik.Signal(SIGTERM);
    EXPECT_EQ(mavik.Wait(), 255);
  }
}

// A change made after start-up read the file, while its command still runs
// and before the watch is set, is seen: the command holds the start until
// the test has changed the file, and the new record fires with nothing
// changed after.
TEST_F(ReloadE2eTest, WatchSeesAChangeMadeWhileAStartUpCommandRuns) {
  dir_.Write("run.log", "");
  const std::string head =
      Config({"logfile=run.log",
              "watch!=", "command=touch started; while ! test -e go; do sleep 0.05; done"});
  dir_.Write("mavik.cfg", head + Config({std::string(kNever) + "echo never"}));
  MavikProcess mavik(dir_, Piped());
  ASSERT_TRUE(Eventually([&] { return dir_.Exists("started"); }));
  dir_.Write("mavik.cfg", head + Config({std::string(kEveryPass) + "touch new.fired"}));
  dir_.Write("go", "");
  ASSERT_TRUE(Watching(mavik.pid()));
  ASSERT_TRUE(Eventually([&] { return dir_.Exists("new.fired"); })) << dir_.Read("run.log");
  EXPECT_EQ(LoggedTimes("< reload mavik.cfg"), 1) << dir_.Read("run.log");
  // The reload reads the command line but does not run it again.
  EXPECT_EQ(LoggedTimes("+ BEGIN {Main}"), 1);
  mavik.Signal(SIGTERM);
  EXPECT_EQ(mavik.Wait(), 255);
}

// A mounted configuration as container orchestrators update it: the file is
// a link through "..data", which is swapped to a new folder in one rename.
TEST_F(ReloadE2eTest, WatchSeesALinkedFolderSwapped) {
  dir_.Write("run.log", "");
  ASSERT_EQ(mkdir(dir_.PathOf("v1").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir_.PathOf("v2").c_str(), 0700), 0);
  dir_.Write("v1/mavik.cfg", Config({"logfile=run.log", "watch!=", std::string(kNever) + "true"}));
  dir_.Write("v2/mavik.cfg",
             Config({"logfile=run.log", "watch!=", std::string(kEveryPass) + "touch new.fired"}));
  dir_.Symlink("v1", "..data");
  dir_.Symlink("..data/mavik.cfg", "mavik.cfg");
  MavikProcess mavik(dir_, Piped());
  ASSERT_TRUE(Logged("+ BEGIN {Main}"));
  ASSERT_TRUE(Watching(mavik.pid()));
  dir_.Symlink("v2", "..data_tmp");
  ASSERT_EQ(std::rename(dir_.PathOf("..data_tmp").c_str(), dir_.PathOf("..data").c_str()), 0);
  ASSERT_TRUE(Eventually([&] { return dir_.Exists("new.fired"); })) << dir_.Read("run.log");
  EXPECT_EQ(LoggedTimes("< reload mavik.cfg"), 1);
  mavik.Signal(SIGTERM);
  EXPECT_EQ(mavik.Wait(), 255);
}

// Another file of the same folder written again and again is no change of
// the configuration; the change after it is one reload.
TEST_F(ReloadE2eTest, WatchIgnoresOtherFilesOfTheFolder) {
  dir_.Write("run.log", "");
  dir_.Write("mavik.cfg",
             Config({"logfile=run.log", "watch!=", "wait=??-???-????, ??:??:??.0? echo tick"}));
  MavikProcess mavik(dir_, Piped());
  ASSERT_TRUE(mavik.WaitFor("Start number 1 at this session"));
  ASSERT_TRUE(Watching(mavik.pid()));
  for (int i = 0; i < 5; ++i) SaveByRename("other.txt", std::to_string(i));
  dir_.Write("other.cfg", "wait=x");
  // Three ticks later a reload of those would have been logged.
  ASSERT_TRUE(mavik.WaitFor("Start number 4 at this session"));
  EXPECT_EQ(LoggedTimes("< reload mavik.cfg"), 0) << dir_.Read("run.log");
  SaveByRename("mavik.cfg",
               Config({"logfile=run.log", "watch!=", "wait=??-???-????, ??:??:??.0? echo tock"}));
  ASSERT_TRUE(mavik.WaitFor("Parameters=tock"));
  EXPECT_EQ(LoggedTimes("< reload mavik.cfg"), 1);
  mavik.Signal(SIGTERM);
  EXPECT_EQ(mavik.Wait(), 255);
}

}  // namespace
}  // namespace mavik::e2e
