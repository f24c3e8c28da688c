// The POSIX program runner with the real /bin/sh, alone and under the real
// command runner, logging to real files.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_runner.h"
#include "logging/log_writer.h"
#include "platform/clock_fake.h"
#include "platform/heap_arena.h"
#include "platform/program_end_fake.h"
#include "platform/read_files_fake.h"
#include "platform/services.h"
#include "platform/terminal_fake.h"
#include "program/program.h"
#include "program/store_access.h"
#include "support/text.h"
#include "tests/e2e/harness.h"
#include "tests/scoped_working_directory.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

// Real environment, runner and log files; the rest are fakes.
struct RealRunnerProgram : TestProgram {
  RealRunnerProgram() {
    Use(MakeNativeEnvironment());
    Use(MakeNativeLogFiles());
    Use(MakeNativeProgramRunner(end));
    StartLogWriter(program);
  }
};

// Sets (or, with nullopt, removes) an environment variable for one test.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ProgramRunnerPosixTest, ExitWordAndStartError) {
  e2e::TempDir dir;
  struct Case {
    std::string interpreter;
    std::string text;
    int start_error;
    int exit_word;
  } cases[] = {
      {"/bin/sh", "exit 0", 0, 0},
      {"/bin/sh", "exit 3", 0, 3},
      {"/bin/sh", "exit 300", 0, 300 & 0xFF},
      {"/bin/sh", "kill -KILL $$", 0, 0x100 | SIGKILL},
      {"/bin/sh", "kill -TERM $$", 0, 0x100 | SIGTERM},
      {"/nonexistent/sh", "exit 0", ENOENT, 0},
      {"", "exit 0", ENOENT, 0},
      {dir.path(), "exit 0", EACCES, 0},
  };
  FakeProgramEnd end;
  std::unique_ptr<ProgramRunner> runner = MakeNativeProgramRunner(end);
  for (const Case& c : cases) {
    RunResult result = runner->Run(c.interpreter, c.text, true);
    EXPECT_EQ(result.start_error, c.start_error) << c.interpreter << " " << c.text;
    EXPECT_EQ(result.exit_word, c.exit_word) << c.interpreter << " " << c.text;
  }
}

class CommandRunnerPosixTest : public ::testing::Test {
 protected:
  CommandRunnerPosixTest() : comspec_("COMSPEC", "/bin/sh") { dir.Write("x.log", ""); }

  std::uint16_t Run(const ShortString& command, const ShortString& parameters) {
    return RunCommandTo(p.program, command, parameters, ShortString(dir.PathOf("x.log")));
  }
  // The message fields of the log's lines.
  std::vector<std::string> Logged() { return e2e::LogMessageFields(dir.Read("x.log")); }

  e2e::TempDir dir;
  ScopedVariable comspec_;
  RealRunnerProgram p;
};

TEST_F(CommandRunnerPosixTest, ParametersReachTheInterpreterAsOneLine) {
  dir.Write("a.exe", "");
  dir.Write("b.exe", "");
  dir.Write("c.txt", "");
  ScopedWorkingDirectory here(dir.path());
  EXPECT_EQ(Run("printf", "'[%s]' *.exe >out"), 0);
  EXPECT_EQ(dir.Read("out"), "[a.exe][b.exe]");
  EXPECT_EQ(Logged(), (std::vector<std::string>{"...'[%s]' *.exe >out", "ret: (Ex=  0;Er=  0)"}));
}

TEST_F(CommandRunnerPosixTest, CommandInCapitalsIsLoggedLowerCaseAndRunUnchanged) {
  dir.Write("Job.SH", "#!/bin/sh\nexit 5\n");
  ASSERT_EQ(chmod(dir.PathOf("Job.SH").c_str(), 0755), 0);
  ScopedWorkingDirectory here(dir.path());
  EXPECT_EQ(Run("./Job.SH", ""), 5);
  EXPECT_EQ(Logged(), (std::vector<std::string>{"./job.sh            ", "ret: (Ex=  5;Er=  0)"}));
}

TEST_F(CommandRunnerPosixTest, ExitCodeAndSignalShowInTheResultLine) {
  EXPECT_EQ(Run("exit", "3"), 3);
  std::uint16_t killed = Run("kill", "-TERM $$");
  EXPECT_EQ(killed >> 8, 1);
  EXPECT_EQ(killed & 0xFF, SIGTERM);
  EXPECT_EQ(Logged(), (std::vector<std::string>{"exit 3              ", "ret: (Ex=  3;Er=  0)",
                                                "kill -term $$       ", "ret: (Ex=271;Er=  0)"}));
}

TEST_F(CommandRunnerPosixTest, EmptyComspecFailsToStartWithBothLinesLogged) {
  ScopedVariable empty("COMSPEC", "");
  dir.Write("marker", "");
  Run("rm", ShortString(dir.PathOf("marker")));
  EXPECT_TRUE(dir.Exists("marker"));
  std::vector<std::string> logged = Logged();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[1].substr(0, 13), "ret: (Ex=  0;");
  EXPECT_NE(logged[1], "ret: (Ex=  0;Er=  0)");
  EXPECT_TRUE(p.terminal.screen.empty());
}

TEST_F(CommandRunnerPosixTest, UnsetComspecIsTheSystemShell) {
  ScopedVariable unset("COMSPEC", std::nullopt);
  EXPECT_EQ(Run("exit", "4"), 4);
  EXPECT_EQ(Logged()[1], "ret: (Ex=  4;Er=  0)");
}

TEST_F(CommandRunnerPosixTest, WithoutLogFileNothingIsLoggedButTheCommandRuns) {
  std::filesystem::remove(dir.PathOf("x.log"));
  RunCommand(p.program, "touch", ShortString(dir.PathOf("ran")));
  EXPECT_TRUE(dir.Exists("ran"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_TRUE(p.terminal.report.empty());
  EXPECT_TRUE(p.terminal.screen.empty());
}

// The command runs in a process group of its own (so that a stop can be
// passed on to it and whatever it starts), and a waiter started with SIGINT
// ignored still gives the command the default.
TEST_F(CommandRunnerPosixTest, CommandHasItsOwnGroupAndDefaultInterrupt) {
  // Field 5 of /proc/PID/stat is the process group.
  EXPECT_EQ(Run("test", "\"$(cut -d' ' -f5 /proc/$$/stat)\" = $$"), 0);

  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old;
  ASSERT_EQ(sigaction(SIGINT, &ignore, &old), 0);
  EXPECT_EQ(Run("kill", "-INT $$; exit 9"), 0x100 | SIGINT);
  sigaction(SIGINT, &old, nullptr);
}

// Children the waiter did not start through the runner (as process 1 it
// inherits every orphan) are reaped between passes and while a command runs,
// and the command's own exit word is never taken by that.
TEST(ProgramRunnerPosixTest, AdoptedChildrenAreReapedWithoutTakingTheCommandsStatus) {
  FakeProgramEnd end;
  std::unique_ptr<ProgramRunner> runner = MakeNativeProgramRunner(end);
  auto start_child = [](int code) {
    pid_t pid = fork();
    if (pid == 0) _exit(code);
    return pid;
  };
  pid_t ended = start_child(3);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(ended), &info, WEXITED | WNOWAIT),
            0);  // ended, not taken
  runner->ReapAdopted();
  EXPECT_EQ(waitpid(ended, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  // One that ends while the command runs.
  pid_t meanwhile = start_child(4);
  RunResult result = runner->Run("/bin/sh", "sleep 0.2; exit 7", true);
  EXPECT_EQ(result.start_error, 0);
  EXPECT_EQ(result.exit_word, 7);
  EXPECT_EQ(waitpid(meanwhile, nullptr, WNOHANG), -1);
}

}  // namespace
}  // namespace mavik
