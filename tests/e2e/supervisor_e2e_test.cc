// The real waiter under what a service manager gives it: its lines in the
// journal's form when its streams are the journal's, its state told over
// the notify socket; and the command line it reads (--version, --help).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"

namespace mavik::e2e {
namespace {

std::string StreamName(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// A start that stops at once (its main configuration a folder, 166): at the
// journal's stream the fatal lines carry the error priority and no bell;
// on an ordinary file every byte stays.
TEST(SupervisorE2eTest, FatalLinesInTheJournalsFormOnlyWhereTheStreamIsTheJournal) {
  for (const bool journal : {false, true}) {
    SCOPED_TRACE(journal);
    TempDir dir;
    ::mkdir(dir.PathOf("mavik.cfg").c_str(), 0755);
    dir.Write("err.txt", "");
    dir.Write("out.txt", "");
    MavikOptions options = Piped();
    options.stdin_null = true;
    options.stderr_file = dir.PathOf("err.txt");
    options.stdout_file = dir.PathOf("out.txt");
    if (journal) {
      options.env["JOURNAL_STREAM"] = StreamName(dir.PathOf("err.txt"));
    } else {
      options.unset_env.push_back("JOURNAL_STREAM");
    }
    MavikProcess mavik(dir, options);
    ASSERT_EQ(mavik.Wait(), 166);
    const std::string file_line = "Configuration file " + dir.PathOf("mavik.cfg") +
                                  ": a directory, not a regular file; cannot be read.";
    if (journal) {
      EXPECT_EQ(dir.Read("err.txt"), "<3>" + file_line + "\n<3>Program terminated\n");
    } else {
      EXPECT_EQ(dir.Read("err.txt"), file_line + "\a\nProgram terminated\a\n");
    }
  }
}

// A notify socket of the test's own, where the waiter tells its state.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ~NotifySocket() { ::close(fd_); }
  // The next message, or "" when none came within timeout_ms.
  std::string Next(int timeout_ms = 30000) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) != 1) return "";
    char buffer[4096];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
  }
  // The first message that begins with start; the others before it are
  // skipped (the watchdog's, the status).
  std::string NextBeginningWith(const std::string& start) {
    for (int i = 0; i < 1000; ++i) {
      const std::string message = Next();
      if (message.empty() || message.rfind(start, 0) == 0) return message;
    }
    return "";
  }

 private:
  std::string path_;
  int fd_ = -1;
};

#if MAVIK_HAVE_SYSTEMD
// Ready once the begin is logged, a reload told with its outcome, the
// watchdog told from the loop, the stop as the shutdown sequence begins.
TEST(SupervisorE2eTest, StateIsToldOverTheNotifySocket) {
  TempDir dir;
  dir.Write("run.log", "");
  dir.Write("mavik.cfg", Config({"logfile=run.log", "command=echo started",
                                 "wait=??-???-1999, 00:00:00 echo never"}));
  NotifySocket notify(dir.PathOf("notify"));
  MavikOptions options = Piped();
  options.stdin_null = true;
  options.env["NOTIFY_SOCKET"] = dir.PathOf("notify");
  options.env["WATCHDOG_USEC"] = "400000";
  options.unset_env.push_back("WATCHDOG_PID");
  MavikProcess mavik(dir, options);

  EXPECT_EQ(notify.NextBeginningWith("READY=1"), "READY=1");
  EXPECT_NE(dir.Read("run.log").find("+ BEGIN {Main}"), std::string::npos);
  // The loop sleeps for decades here; the watchdog hears from it anyway.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(notify.NextBeginningWith("WATCHDOG=1"), "WATCHDOG=1");

  mavik.Signal(SIGUSR2);
  const std::string reloading = notify.NextBeginningWith("RELOADING=1");
  EXPECT_EQ(reloading.rfind("RELOADING=1\nMONOTONIC_USEC=", 0), 0u) << reloading;
  EXPECT_EQ(notify.NextBeginningWith("READY=1"), "READY=1\nSTATUS=Configuration reloaded");

  // The main file a folder now: the reload is refused, the running one stays.
  ::rename(dir.PathOf("mavik.cfg").c_str(), dir.PathOf("kept.cfg").c_str());
  ::mkdir(dir.PathOf("mavik.cfg").c_str(), 0755);
  mavik.Signal(SIGUSR2);
  EXPECT_EQ(notify.NextBeginningWith("RELOADING=1").rfind("RELOADING=1", 0), 0u);
  const std::string refused = notify.NextBeginningWith("STATUS=");
  EXPECT_EQ(refused.rfind("STATUS=Reload refused: " + dir.PathOf("mavik.cfg") + ": ", 0), 0u)
      << refused;
  EXPECT_TRUE(refused.ends_with("\nREADY=1")) << refused;

  mavik.Signal(SIGTERM);
  EXPECT_EQ(notify.NextBeginningWith("STOPPING=1"), "STOPPING=1");
  EXPECT_EQ(mavik.Wait(), 255);
}
#endif

// The exit status and output of a shell command's run.
struct Ran {
  int code = -1;
  std::string out;
};
Ran RunShell(const std::string& command) {
  Ran ran;
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return ran;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, out)) ran.out.append(buffer, got);
  const int status = ::pclose(out);
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

#if MAVIK_HAVE_METRICS
// A port that was free a moment ago on loopback.
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(fd);
  return port;
}

// mavik-config health asks the setup's /healthz: healthy while the waiter
// answers, not once it cannot (stopped); healthy without a metrics entry.
TEST(SupervisorE2eTest, HealthAsksTheSetupsHealthz) {
  TempDir dir;
  const int port = FreeLoopbackPort();
  ASSERT_GT(port, 0);
  dir.Write("mavik.cfg", Config({"logfile=mavik.log", "metrics=127.0.0.1:" + std::to_string(port),
                                 "wait=01-JAN-2030, 00:00 true"}));
  dir.Write("quiet.cfg", Config({"logfile=quiet.log", "wait=01-JAN-2030, 00:00 true"}));
  const std::string health = std::string(MAVIK_CONFIG_BINARY) + " health '" + dir.path() + "/";
  EXPECT_EQ(RunShell(health + "quiet'").code, 0);

  MavikProcess mavik(dir);
  Ran ran;
  for (int i = 0; i < 300 && ran.code != 0; ++i) {
    ran = RunShell(health + "mavik' 2>&1");
    if (ran.code != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(ran.code, 0);
  EXPECT_EQ(ran.out, "http://127.0.0.1:" + std::to_string(port) + "/healthz: 200, healthy\n");

  mavik.Signal(SIGSTOP);
  ran = RunShell(health + "mavik' 2>&1");
  mavik.Signal(SIGCONT);
  EXPECT_EQ(ran.code, 1) << ran.out;
  mavik.Type("\x1b");
  EXPECT_EQ(mavik.Wait(), 0);
}
#endif

// --version and --help, given alone, print and end with 0 before anything
// is read or run; any other command line is ignored as ever.
TEST(SupervisorE2eTest, VersionAndHelpAloneEndBeforeTheConfigurationIsRead) {
  struct Case {
    const char* arguments;
    const char* first_line;  // of standard output; nullptr: the waiter ran
  } cases[] = {
      {"--version", "mavik 1.03"},
      {"--help", "Usage: mavik            (or a symbolic link to it named after a setup)"},
      {"--version --help", nullptr},
      {"--bogus", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    TempDir dir;
    dir.Write("mavik.cfg", Config({"command=touch ran", "wait=??-???-????, ??:??:?? *shutdown"}));
    dir.Symlink(MAVIK_BINARY, "mavik");
    const Ran ran =
        RunShell("cd '" + dir.path() + "' && ./mavik " + c.arguments + " </dev/null 2>/dev/null");
    const std::string& text = ran.out;
    EXPECT_EQ(ran.code, 0);
    if (c.first_line != nullptr) {
      EXPECT_EQ(text.substr(0, text.find('\n')), c.first_line);
      EXPECT_FALSE(dir.Exists("ran"));
    } else {
      EXPECT_TRUE(dir.Exists("ran"));
      EXPECT_NE(text.find("Mavik: done"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace mavik::e2e
