// The real waiter on a bad day: a terminal that hangs up, a log on a full
// disk, stop signals from processes while a command runs, a log held by
// another writer or in a missing folder, and a damaged compiled file. Each
// way it still logs every line whole, runs its shutdown sequence for every
// channel that works and ends with the right code.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"

namespace mavik::e2e {
namespace {

constexpr std::string_view kNeverFires = "wait=??-???-1999, 00:00:00 echo never";

// Every line of a log is whole: a log line with its stamp and memory figure,
// a created file's header, or empty.
bool AllLinesWhole(const std::string& text) {
  if (!text.empty() && text.back() != '\n') return false;
  for (const std::string& line : SplitLines(text)) {
    if (line.empty() || line.rfind("Created at ", 0) == 0 || line == std::string(62, '-')) {
      continue;
    }
    if (line.size() < 37 || line[12] != ':' || line.compare(33, 4, " at ") != 0 ||
        line.find(" (MaxAvail=") == std::string::npos || line.back() != ')') {
      return false;
    }
  }
  return true;
}

class BadDayE2eTest : public ::testing::Test {
 protected:
  std::vector<std::string> Log(const std::string& name = "run.log") const {
    return LogMessages(dir_.Read(name));
  }

  // The log ends with the whole shutdown sequence and the bye.command ran.
  void ExpectShutdownLines(const std::string& name = "run.log") const {
    const std::vector<std::string> log = Log(name);
    ASSERT_GE(log.size(), kShutdownLines.size()) << dir_.Read(name);
    EXPECT_EQ(std::vector<std::string>(
                  log.end() - static_cast<std::ptrdiff_t>(kShutdownLines.size()), log.end()),
              kShutdownLines)
        << dir_.Read(name);
    EXPECT_TRUE(dir_.Exists("bye.ran"));
  }

  TempDir dir_;
};

// The terminal hangs up (the ssh session drops) while the waiter waits: the
// hang-up ends it with 255, the bye.echo line is dropped rather than being an
// I/O error, and the rest of the sequence runs.
TEST_F(BadDayE2eTest, HangUpEndsWith255ThroughTheWholeSequence) {
  dir_.Write("run.log", "");
  dir_.Write("mavik.cfg", Config({"logfile=run.log", "bye.echo=BYE-LINE",
                                  "bye.command=touch bye.ran", kNeverFires}));
  MavikProcess mavik(dir_);
  ASSERT_TRUE(mavik.WaitFor("Started @ "));
  mavik.HangUp();
  ASSERT_EQ(mavik.Wait(), 255);

  ExpectShutdownLines();
}

// A log on a disk that fills up in the middle of a line: the line is cut
// back, so the file ends as it was; that file gets nothing more, while the
// second, healthy log gets the whole shutdown sequence, and the code is the
// disk's error. Needs a tiny tmpfs, which only root may mount.
class FullDiskTest : public BadDayE2eTest {
 protected:
  ~FullDiskTest() override {
    if (mounted_) umount2(dir_.PathOf("full").c_str(), MNT_DETACH);
  }
  bool Mount() {
    std::string point = dir_.PathOf("full");
    if (mkdir(point.c_str(), 0755) != 0) return false;
    // Two pages: one for the log, one for the filler.
    mounted_ = mount("tmpfs", point.c_str(), "tmpfs", 0, "size=8k") == 0;
    return mounted_;
  }
  bool mounted_ = false;
};

TEST_F(FullDiskTest, LineIsCutBackAndTheHealthyLogGetsTheWholeSequence) {
  if (!Mount()) GTEST_SKIP() << "mounting a tmpfs was refused (" << std::strerror(errno) << ")";
  // The log's page has 30 bytes left; the filler takes the other page.
  const std::string before(4096 - 30, 'x');
  dir_.Write("full/run.log", before + "\n");
  dir_.Write("full/filler", std::string(4096, 'f'));
  dir_.Write("ok.log", "");
  dir_.Write("mavik.cfg", Config({"logfile=full/run.log", "logfile=ok.log", "bye.echo=BYE-LINE",
                                  "bye.command=touch bye.ran", kNeverFires}));
  MavikProcess mavik(dir_, Piped());
  ASSERT_TRUE(mavik.WaitFor("Started @ "));
  mavik.Type("\x1b");  // its log line is the first to the full log
  ASSERT_EQ(mavik.Wait(), ENOSPC);

  EXPECT_EQ(dir_.Read("full/run.log"), before + "\n");
  std::vector<std::string> expected = Logged({"< load mavik.cfg", "+ BEGIN {Main}"});
  expected.insert(expected.end(), kShutdownLines.begin(), kShutdownLines.end());
  EXPECT_EQ(Log("ok.log"), expected);
  EXPECT_TRUE(AllLinesWhole(dir_.Read("ok.log")));
  EXPECT_TRUE(dir_.Exists("bye.ran"));
  EXPECT_NE(mavik.Screen().find("BYE-LINE\n"), std::string::npos) << mavik.Screen();
  EXPECT_NE(mavik.Stdout().find("Runtime error 28 at log write.\n"), std::string::npos)
      << mavik.Stdout();
}

// A record whose command sleeps a second; it fires on every pass.
class DuringCommandTest : public BadDayE2eTest {
 protected:
  void Start(MavikOptions options = {}) {
    dir_.Write("run.log", "");
    dir_.Write("mavik.cfg", Config({"logfile=run.log", "bye.command=touch bye.ran",
                                    "wait=??-???-????, ??:??:?? echo sleep\"\"ing; exec sleep 1"}));
    mavik_ = std::make_unique<MavikProcess>(dir_, options);
    // The command's own line, not the waiter's "Parameters=" line before it:
    // by then the command holds the terminal, so a key typed is the command's.
    // exec: a shell that starts sleep with vfork hangs inside itself when a
    // Ctrl-Z stops that child before its exec; the shell is not stopped, so
    // the waiter sees nothing to continue.
    ASSERT_TRUE(mavik_->WaitFor("sleeping"));
  }
  std::unique_ptr<MavikProcess> mavik_;
};

// SIGINT sent by a process while the command runs is a stop like SIGTERM:
// passed on to the command, acted on once it has ended.
TEST_F(DuringCommandTest, KillIntEndsTheCommandAndThenTheWaiter) {
  Start();
  mavik_->Signal(SIGINT);
  ASSERT_EQ(mavik_->Wait(), 255);

  ExpectShutdownLines();
  std::vector<std::string> log = Log();
  auto end = std::find(log.begin(), log.end(), kShutdownLines[0]);
  ASSERT_NE(end, log.begin());
  EXPECT_EQ(*(end - 1), LoggedLine("ret: (Ex=258;Er=  0)"));
}

// Ctrl-C typed on the terminal while the command runs ends the command
// alone: the waiter goes on (and ends on ESC with 0).
TEST_F(DuringCommandTest, CtrlCEndsOnlyTheCommand) {
  Start();
  mavik_->Type("\x03");
  ASSERT_TRUE(mavik_->WaitFor("You are in mavik again!"));
  mavik_->Type("\x1b");
  ASSERT_EQ(mavik_->Wait(), 0);

  EXPECT_TRUE(Contains(Log(), LoggedLine("ret: (Ex=258;Er=  0)")));
  ExpectShutdownLines();
  EXPECT_EQ(mavik_->TerminalMode(), mavik_->InitialTerminalMode());
}

// Ctrl-Z typed while the command runs stops the command's group, not the
// waiter; where the waiter cannot stop as a job (no job control here) the
// command is let go on, and nothing hangs.
TEST_F(DuringCommandTest, CtrlZDuringTheCommandDoesNotHang) {
  Start();
  mavik_->Type("\x1a");
  ASSERT_TRUE(mavik_->WaitFor("You are in mavik again!"));
  mavik_->Type("\x1b");
  ASSERT_EQ(mavik_->Wait(), 0);
  EXPECT_TRUE(Contains(Log(), LoggedLine("ret: (Ex=  0;Er=  0)")));
}

// SIGTERM while another process holds the log's lock and the waiter's ESC
// line waits for it: the attempts go on in short pauses, so that line and
// the whole shutdown sequence reach the log once the lock is free.
TEST_F(BadDayE2eTest, StopWhileTheLogIsLockedLosesNoLine) {
  dir_.Write("run.log", "");
  dir_.Write("mavik.cfg", Config({"logfile=run.log", "bye.command=touch bye.ran", kNeverFires}));
  MavikProcess mavik(dir_, Piped());
  ASSERT_TRUE(mavik.WaitFor("Started @ "));

  int holder = open(dir_.PathOf("run.log").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  mavik.Type("\x1b");
  ASSERT_TRUE(mavik.WaitFor("Exit - ESC pressing!"));
  ASSERT_TRUE(mavik.WaitUntilPausing());  // the ESC line is in its attempts now
  mavik.Signal(SIGTERM);
  ASSERT_TRUE(mavik.WaitUntilPausing());  // and they go on, with the stop taken
  close(holder);
  ASSERT_EQ(mavik.Wait(), 255);

  std::vector<std::string> expected = Logged({": ESC event  :"});
  expected.insert(expected.end(), kShutdownLines.begin(), kShutdownLines.end());
  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(
      std::vector<std::string>(log.end() - static_cast<std::ptrdiff_t>(expected.size()), log.end()),
      expected);
}

// A log in a folder that does not exist can never be opened: SIGTERM during
// its attempts still ends the waiter soon (bench/stop_time.sh measures how
// soon), with the bye.command run. The bound here is loose on purpose.
TEST_F(BadDayE2eTest, StopWithAnUnopenableLogEndsSoon) {
  dir_.Write("mavik.cfg",
             Config({"logfile=missing/run.log", "bye.command=touch bye.ran", kNeverFires}));
  MavikProcess mavik(dir_, Piped());
  ASSERT_TRUE(mavik.WaitUntilHandling(SIGTERM));
  ASSERT_TRUE(mavik.WaitUntilPausing());  // the load line's attempts have begun
  mavik.Signal(SIGTERM);
  // Far below the half minute and more that the attempts of its lines take
  // when a stop does not shorten them.
  ASSERT_EQ(mavik.Wait(15000), 255);
  EXPECT_TRUE(dir_.Exists("bye.ran"));
  EXPECT_NE(mavik.Screen().find("Warning: Can't find and open log-file!"), std::string::npos);
}

// The same log when the waiter ends by its own choice, by ESC or a shutdown
// record: its remaining lines cost it no more than under a stop. A log that
// opens gets every line, and the screen names the missing one once.
TEST_F(BadDayE2eTest, EscOrShutdownWithAnUnopenableLogEndsSoon) {
  struct Case {
    const char* what;
    bool terminal;
    std::string_view record;
    std::string event;
  } cases[] = {
      {"ESC", true, kNeverFires, ": ESC event  :"},
      {"a shutdown record", false, "wait=??-???-????, ?? *shutdown", ": shutdown   :"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("run.log", "");
    std::remove(dir_.PathOf("bye.ran").c_str());
    dir_.Write("mavik.cfg", Config({"logfile=missing/run.log", "logfile=run.log",
                                    "bye.command=touch bye.ran", c.record}));
    MavikProcess mavik(dir_, c.terminal ? MavikOptions{} : Piped());
    // The start's own lines each wait out their attempts first.
    ASSERT_TRUE(mavik.WaitFor("Started @ ", 60000));
    if (c.terminal) mavik.Type("\x1b");
    // Far below the 25 s and more that the attempts of its four lines take
    // when the end does not shorten them.
    ASSERT_EQ(mavik.Wait(15000), 0);
    EXPECT_TRUE(dir_.Exists("bye.ran"));
    std::vector<std::string> expected = Logged({c.event});
    expected.insert(expected.end(), kShutdownLines.begin(), kShutdownLines.end());
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), expected.size()) << dir_.Read("run.log");
    EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<std::ptrdiff_t>(expected.size()),
                                       log.end()),
              expected);
    const std::string named = "Log file missing/run.log: No such file or directory.";
    const std::string screen = mavik.Screen();
    EXPECT_NE(screen.find("Warning: Can't find and open log-file!"), std::string::npos) << screen;
    const std::size_t first = screen.find(named);
    EXPECT_NE(first, std::string::npos) << screen;
    EXPECT_EQ(screen.find(named, first + 1), std::string::npos) << "named once:\n" << screen;
  }
}

// The records of a damaged load file, read before the damage was found, are
// taken out again: none of its bye.command, bye.echo or logfile entries acts.
TEST_F(BadDayE2eTest, DamagedLoadFileContributesNothing) {
  auto record = [](const std::string& text) {
    std::string r;
    r += static_cast<char>(text.size() + 1);
    r += '\0';
    r += static_cast<char>(text.size());
    return r + text;
  };
  dir_.Write("broken.cf", record("BYE.COMMAND") + record("touch from-broken") + record("BYE.ECHO") +
                              record("BROKEN-ECHO") + record("LOGFILE") + record("broken.log") +
                              std::string("\x09\x00\x03", 3));
  dir_.Write("run.log", "");
  dir_.Write("mavik.cfg", Config({"logfile=run.log", "bye.command=touch bye.ran", "load=broken.cf",
                                  kNeverFires}));
  MavikProcess mavik(dir_, Piped());
  ASSERT_EQ(mavik.Wait(), 67);

  EXPECT_FALSE(dir_.Exists("from-broken"));
  EXPECT_FALSE(dir_.Exists("broken.log"));
  EXPECT_EQ(mavik.Screen().find("BROKEN-ECHO"), std::string::npos) << mavik.Screen();
  std::vector<std::string> expected = Logged({"< load mavik.cfg"});
  expected.insert(expected.end(), kShutdownLines.begin(), kShutdownLines.end());
  EXPECT_EQ(Log(), expected);
}

}  // namespace
}  // namespace mavik::e2e
