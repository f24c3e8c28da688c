// How the real waiter and the real mavik-config admit configuration files:
// FIFOs and devices are refused without a hang, a main file that is there but
// cannot be read is a start error, a waiter run as root refuses files that
// another user could have written, and a stop during start-up ends it.
// Runs as another user go through setpriv as nobody; those and the root
// cases are skipped with a message where they cannot be run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/test_texts.h"

namespace mavik::e2e {
namespace {

namespace fs = std::filesystem;

// Why a case as nobody cannot run here; empty when it can.
std::string NobodyCannotRun() {
  if (geteuid() != 0 || !CanRunAsNobody()) return "needs root and setpriv to run as nobody";
  if (CopyForNobody(MAVIK_BINARY).empty() || CopyForNobody(MAVIK_CONFIG_BINARY).empty()) {
    return "nobody cannot reach the temporary folder";
  }
  return "";
}

uid_t NobodyId() { return getpwnam("nobody")->pw_uid; }

// Without a terminal: the screen channel is standard error (Screen()).
MavikOptions Plain(bool as_nobody = false) {
  MavikOptions options;
  options.pseudo_terminal = false;
  options.stdin_null = true;
  if (as_nobody) {
    options.launcher = AsNobody();
    options.binary = CopyForNobody(options.binary);
  }
  return options;
}

// A setup with an include and a load file, whose log shows the shutdown
// sequence; the folder and the log are open to nobody as well.
class Site {
 public:
  Site() {
    chmod(dir.path().c_str(), 0755);
    dir.Write("mavik.cfg",
              Config({"logfile=run.log", "bye.echo=bye", "include=inc.cfg", "load=data.cf"}));
    dir.Write("inc.cfg", Config({"echo=inc"}));
    dir.Write("data.cf", CompiledPair("ECHO", "data"));
    dir.Write("run.log", "");
    chmod(dir.PathOf("run.log").c_str(), 0666);
  }
  std::string Path(const std::string& name) const { return dir.PathOf(name); }
  void Mode(const std::string& name, mode_t mode) const {
    ASSERT_EQ(chmod(Path(name).c_str(), mode), 0) << name;
  }
  void OwnedBy(const std::string& name, uid_t owner) const {
    ASSERT_EQ(chown(Path(name).c_str(), owner, static_cast<gid_t>(-1)), 0) << name;
  }
  void Fifo(const std::string& name) const {
    unlink(Path(name).c_str());
    ASSERT_EQ(mkfifo(Path(name).c_str(), 0644), 0) << name;
  }
  std::vector<std::string> Log() const { return LogMessages(dir.Read("run.log")); }
  // True when the log ends with the shutdown sequence.
  bool LogEndsWithTheShutdown() const {
    const std::vector<std::string> log = Log();
    const std::vector<std::string> tail = Logged({"- END   {Main}", "- Normal shutdown", ""});
    return log.size() >= tail.size() && std::vector<std::string>(log.end() - 3, log.end()) == tail;
  }

  TempDir dir;
};

struct ToolRun {
  int code = -1;
  std::string out;
};

// mavik-config check on the setup, as this user or as nobody. The shell
// that redirects runs as this user, so nobody needs no write access.
ToolRun Check(const Site& s, bool as_nobody) {
  std::string command = "cd '" + s.dir.path() + "' && ";
  std::string binary = MAVIK_CONFIG_BINARY;
  if (as_nobody) {
    for (const std::string& word : AsNobody()) command += word + " ";
    binary = CopyForNobody(binary);
  }
  command += "'" + binary + "' check mavik >check.out 2>&1; echo $? >check.rc";
  ToolRun run;
  if (std::system(command.c_str()) != 0) return run;
  run.code = std::atoi(s.dir.Read("check.rc").c_str());
  run.out = s.dir.Read("check.out");
  return run;
}

// The text with every % replaced by the path of the setup's main file.
std::string WithMain(std::string text, const Site& s) {
  for (std::size_t at; (at = text.find('%')) != std::string::npos;) {
    text.replace(at, 1, s.Path("mavik.cfg"));
  }
  return text;
}

// One unsafe setup: what the waiter shows when it refuses it, and where and
// how check names it (% for the main file's path).
struct UnsafeCase {
  const char* what;
  std::function<void(Site&)> arrange;
  int code;                 // the waiter's, run as root
  std::string screen;       // the waiter's screen channel, whole
  bool shutdown_logged;     // the setup's log was read before the stop
  std::string check_place;  // check's "FILE:LINE: " or "FILE: " of the problem
  std::string check_file;   // what check says of the file, up to its reason
  bool concerns_nobody;     // someone other than nobody could change the file
};

constexpr uid_t kUnnamedUser = 4242;

const UnsafeCase kUnsafeCases[] = {
    {"files of root that no one else can write", [](Site&) {}, 0, "inc\ndata\nbye\n", true, "", "",
     false},
    {"a group-writable main file", [](Site& t) { t.Mode("mavik.cfg", 0664); }, 167,
     "Configuration file %: writable by its group (owner root, mode 0664); not read as root.\a\n"
     "Program terminated\a\n",
     false, "mavik.cfg: ",
     "the configuration mavik.cfg is writable by its group (owner root, mode 0664)", true},
    {"a world-writable include", [](Site& t) { t.Mode("inc.cfg", 0646); }, 167,
     "Configuration file inc.cfg: writable by others (owner root, mode 0646); not read as "
     "root.\a\nProgram terminated\a\nbye\n",
     true, "mavik.cfg:3: ",
     "the include file inc.cfg is writable by others (owner root, mode 0646)", true},
    // Checked as nobody, the file is that user's own.
    {"a load file of another user", [](Site& t) { t.OwnedBy("data.cf", NobodyId()); }, 167,
     "Compiled configuration file data.cf: not root's (owner nobody, mode 0644); not read as "
     "root.\a\nProgram terminated\a\nbye\n",
     true, "mavik.cfg:4: ", "the load file data.cf is not root's (owner nobody, mode 0644)", false},
    {"a link of root's to a file of a user without a name",
     [](Site& t) {
       t.dir.Write("theirs.cfg", Config({"echo=theirs"}));
       t.OwnedBy("theirs.cfg", kUnnamedUser);
       t.dir.Symlink(t.Path("theirs.cfg"), "link.cfg");
       t.dir.Write("mavik.cfg",
                   Config({"logfile=run.log", "bye.echo=bye", "include=link.cfg", "load=data.cf"}));
     },
     167,
     "Configuration file link.cfg: not root's (owner uid 4242, mode 0644); not read as "
     "root.\a\nProgram terminated\a\nbye\n",
     true, "mavik.cfg:3: ", "the include file link.cfg is not root's (owner uid 4242, mode 0644)",
     true},
};

TEST(AdmissionE2eTest, RunAsRootTheWaiterRefusesFilesOthersCouldWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the waiter judges ownership only as root";
  for (const UnsafeCase& c : kUnsafeCases) {
    SCOPED_TRACE(c.what);
    Site s;
    c.arrange(s);
    MavikProcess mavik(s.dir, Plain());
    EXPECT_EQ(mavik.Wait(), c.code);
    EXPECT_EQ(mavik.Screen(), WithMain(c.screen, s));
    if (c.code != 0 && c.shutdown_logged) {
      EXPECT_TRUE(s.LogEndsWithTheShutdown()) << s.dir.Read("run.log");
      for (const std::string& line : s.Log()) EXPECT_EQ(line.find("BEGIN"), std::string::npos);
    }
  }
}

// The same table through check: an error when checking as root, as the
// setup would then run; a warning when checking as another user.
TEST(AdmissionE2eTest, CheckNamesUnsafeFilesAsErrorsAsRootAndWarningsOtherwise) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: only root can give a file to nobody";
  if (const std::string why = NobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
  for (const UnsafeCase& c : kUnsafeCases) {
    for (bool as_nobody : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (as_nobody ? ", checked as nobody" : ", checked as root"));
      Site s;
      c.arrange(s);
      const ToolRun run = Check(s, as_nobody);
      // The site has no record, which is all check says of a safe one.
      if (as_nobody ? !c.concerns_nobody : c.check_file.empty()) {
        EXPECT_EQ(run.code, 1) << run.out;
        EXPECT_NE(run.out.find("mavik.cfg: warning: the configuration has no wait or cron record"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("0 error(s), 1 warning(s)"), std::string::npos) << run.out;
        continue;
      }
      EXPECT_EQ(run.code, as_nobody ? 1 : 2) << run.out;
      const std::string problem =
          c.check_place +
          (as_nobody ? "warning: " + c.check_file +
                           ": another user can change what the waiter runs; run as root, it "
                           "stops with exit code 167\n"
                     : "error: " + c.check_file +
                           ": the waiter stops with exit code 167 when run as root, as here\n");
      EXPECT_NE(run.out.find(problem), std::string::npos) << problem << "\nin:\n" << run.out;
    }
  }
}

// A main file that is there but cannot be read is a start error with the
// system's reason, never a run on an empty setup that ends with 0; an absent
// one is as it ever was.
TEST(AdmissionE2eTest, MainFileThatCannotBeReadIsAStartError) {
  struct Case {
    const char* what;
    std::function<void(Site&)> arrange;
    bool as_nobody;
    int code;
    std::string screen;  // its beginning, the main file's name after it
  } cases[] = {
      {"mode 000 for another user", [](Site& s) { s.Mode("mavik.cfg", 0); }, true, 166,
       "Configuration file %: cannot be read: Permission denied.\a\nProgram terminated\a\n"},
      {"a directory",
       [](Site& s) {
         unlink(s.Path("mavik.cfg").c_str());
         ASSERT_EQ(mkdir(s.Path("mavik.cfg").c_str(), 0755), 0);
       },
       false, 166,
       "Configuration file %: a directory, not a regular file; cannot be read.\a\n"
       "Program terminated\a\n"},
      {"a FIFO with nobody writing", [](Site& s) { s.Fifo("mavik.cfg"); }, false, 166,
       "Configuration file %: a FIFO, not a regular file; cannot be read.\a\n"
       "Program terminated\a\n"},
      {"a link to /dev/zero", [](Site& s) { s.dir.Symlink("/dev/zero", "mavik.cfg"); }, false, 166,
       "Configuration file %: a device, not a regular file; cannot be read.\a\n"
       "Program terminated\a\n"},
      // The open line, through the log writer to the terminal, cut at its
      // front to fit its field.
      {"absent", [](Site& s) { unlink(s.Path("mavik.cfg").c_str()); }, false, 0,
       "MAVIK       :..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (const std::string why = c.as_nobody ? NobodyCannotRun() : ""; !why.empty()) {
      std::cout << "skipped \"" << c.what << "\": " << why << "\n";
      continue;
    }
    Site s;
    c.arrange(s);
    MavikProcess mavik(s.dir, Plain(c.as_nobody));
    EXPECT_EQ(mavik.Wait(), c.code);
    const std::string screen = WithMain(c.screen, s);
    EXPECT_EQ(mavik.Screen().substr(0, screen.size()), screen) << mavik.Screen();
    if (c.code == 0) {
      EXPECT_NE(mavik.Stdout().find("+ BEGIN {Main}"), std::string::npos) << mavik.Stdout();
    } else {
      EXPECT_EQ(mavik.Stdout(), "") << "no banner after a start error";
    }
  }
}

// check says the same of an unreadable main file and never waits on a FIFO.
TEST(AdmissionE2eTest, CheckNamesAMainFileThatCannotBeRead) {
  struct Case {
    const char* what;
    std::function<void(Site&)> arrange;
    bool as_nobody;
    std::string problem;
  } cases[] = {
      {"mode 000 for another user", [](Site& s) { s.Mode("mavik.cfg", 0); }, true,
       "mavik.cfg: error: the configuration mavik.cfg is there but cannot be read: Permission "
       "denied (the "
       "waiter stops with exit code 166)\n"},
      {"a FIFO with nobody writing", [](Site& s) { s.Fifo("mavik.cfg"); }, false,
       "mavik.cfg: error: the configuration mavik.cfg is a FIFO, not a regular file: it is never "
       "read (the "
       "waiter stops with exit code 166)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (const std::string why = c.as_nobody ? NobodyCannotRun() : ""; !why.empty()) {
      std::cout << "skipped \"" << c.what << "\": " << why << "\n";
      continue;
    }
    Site s;
    c.arrange(s);
    const ToolRun run = Check(s, c.as_nobody);
    EXPECT_EQ(run.code, 2) << run.out;
    const std::string& problem = c.problem;
    EXPECT_NE(run.out.find(problem), std::string::npos) << problem << "\nin:\n" << run.out;
  }
}

// A FIFO or /dev/zero as an include is refused with a line and the start
// goes on; check names it with the line of its entry. Neither waits.
TEST(AdmissionE2eTest, FifoAndDeviceAsIncludeAreRefusedWithoutAHang) {
  struct Case {
    const char* what;
    std::function<void(Site&)> arrange;
    std::string kind;
  } cases[] = {
      {"a FIFO with nobody writing", [](Site& s) { s.Fifo("inc.cfg"); }, "a FIFO"},
      {"/dev/zero", [](Site& s) { s.dir.Symlink("/dev/zero", "inc.cfg"); }, "a device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Site s;
    c.arrange(s);
    MavikProcess mavik(s.dir, Plain());
    EXPECT_EQ(mavik.Wait(), 0);
    EXPECT_EQ(mavik.Screen(), "Configuration file inc.cfg: " + c.kind +
                                  ", not a regular file; not read.\a\ndata\nbye\n");
    EXPECT_EQ(s.Log(),
              Logged({"< load mavik.cfg", "? Open inc.cfg", "< load data.cf", "+ BEGIN {Main}",
                      "? ndef wait", "- END   {Main}", "- Normal shutdown", ""}));

    const ToolRun run = Check(s, false);
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_NE(
        run.out.find("mavik.cfg:3: warning: the include file inc.cfg is " + c.kind +
                     ", not a regular file: the waiter passes over it\n    INCLUDE=inc.cfg\n"),
        std::string::npos)
        << run.out;
  }
}

// A regular file that reads like /dev/zero (a sparse file of a terabyte,
// hours of reading): SIGTERM while it is read ends the start at once,
// through the shutdown sequence.
TEST(AdmissionE2eTest, StopSignalWhileAHugeIncludeIsReadEndsTheStart) {
  Site s;
  s.dir.Write("mavik.cfg", Config({"logfile=run.log", "bye.echo=bye", "include=huge.cfg"}));
  const int fd = open(s.Path("huge.cfg").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const bool sparse = ftruncate(fd, off_t{1} << 40) == 0;
  close(fd);
  if (!sparse) GTEST_SKIP() << "the temporary folder takes no sparse file of a terabyte";

  MavikProcess mavik(s.dir, Plain());
  // The main file's load line comes just before the include is opened.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (s.dir.Read("run.log").find("< load mavik.cfg") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(s.dir.Read("run.log").find("< load mavik.cfg"), std::string::npos);
  mavik.Signal(SIGTERM);
  EXPECT_EQ(mavik.Wait(), 255);
  EXPECT_EQ(mavik.Screen(), "bye\n");
  EXPECT_EQ(s.Log(), Logged({"< load mavik.cfg", "- END   {Main}", "- Normal shutdown", ""}));
}

}  // namespace
}  // namespace mavik::e2e
