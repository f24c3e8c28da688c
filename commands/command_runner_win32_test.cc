// The Win32 program runner with the real cmd.exe, alone and under the real
// command runner, logging to real files; and a stop that comes while a long
// command runs, in a process of its own.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_runner.h"
#include "logging/log_writer.h"
#include "platform/clock_fake.h"
#include "platform/heap_arena.h"
#include "platform/program_end_fake.h"
#include "platform/read_files_fake.h"
#include "platform/services.h"
#include "platform/terminal_fake.h"
#include "platform/win32.h"
#include "program/exit_path.h"
#include "program/program.h"
#include "tests/e2e/harness_win32.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

using e2e::ScopedVariable;

// Real environment, runner and log files; the rest are fakes, the end too
// unless the real one is asked for (whose stop cannot be taken back).
struct RealRunnerProgram : TestProgram {
  explicit RealRunnerProgram(bool real_end = false) {
    platform.line_end = "\r\n";
    if (real_end) Use(MakeNativeProgramEnd());
    Use(MakeNativeEnvironment());
    Use(MakeNativeLogFiles());
    Use(MakeNativeProgramRunner(*platform.end));
    StartLogWriter(program);
  }
};

std::string SystemInterpreter() {
  char folder[MAX_PATH + 1];
  UINT n = GetSystemDirectoryA(folder, sizeof folder);
  return std::string(folder, n) + "\\cmd.exe";
}

TEST(ProgramRunnerWin32Test, ExitWordAndStartError) {
  e2e::Win32TempDir dir;
  dir.Write("not-a-program.exe", "text, not code");
  std::string cmd = SystemInterpreter();
  struct Case {
    std::string interpreter;
    std::string text;
    int start_error;
    int exit_word;
  } cases[] = {
      {cmd, "exit 0", 0, 0},
      {cmd, "exit 3", 0, 3},
      {cmd, "exit 300", 0, 300 & 0xFF},
      {dir.PathOf("missing.exe"), "exit 0", ERROR_FILE_NOT_FOUND, 0},
      {"", "exit 0", ERROR_FILE_NOT_FOUND, 0},
      {dir.PathOf("not-a-program.exe"), "exit 0", ERROR_BAD_EXE_FORMAT, 0},
  };
  FakeProgramEnd end;
  std::unique_ptr<ProgramRunner> runner = MakeNativeProgramRunner(end);
  for (const Case& c : cases) {
    RunResult result = runner->Run(c.interpreter, c.text, true);
    EXPECT_EQ(result.start_error, c.start_error) << c.interpreter << " " << c.text;
    EXPECT_EQ(result.exit_word, c.exit_word) << c.interpreter << " " << c.text;
  }
}

TEST(EnvironmentWin32Test, ComspecUnsetIsCmdInTheSystemFolderAndEmptyStaysEmpty) {
  std::unique_ptr<Environment> environment = MakeNativeEnvironment();
  {
    ScopedVariable comspec("COMSPEC", std::nullopt);
    EXPECT_EQ(environment->Get("COMSPEC"), SystemInterpreter());
  }
  {
    ScopedVariable comspec("COMSPEC", "");
    EXPECT_EQ(environment->Get("COMSPEC"), "");
  }
  {
    ScopedVariable comspec("COMSPEC", "C:\\DOS\\COMMAND.COM");
    EXPECT_EQ(environment->Get("COMSPEC"), "C:\\DOS\\COMMAND.COM");
  }
  ScopedVariable missing("MAVIK_SURELY_NOT_SET", std::nullopt);
  EXPECT_EQ(environment->Get("MAVIK_SURELY_NOT_SET"), "");
  ScopedVariable longer("MAVIK_LONG_VALUE", std::string(1000, 'v'));
  EXPECT_EQ(environment->Get("MAVIK_LONG_VALUE"), std::string(1000, 'v'));
}

// An empty log in the temporary folder, at a name the death test's own
// process knows too (there already, so it gets no header).
std::string FreshTempLog(const char* name) {
  char temp[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof temp, temp);
  std::string log = std::string(temp, n) + name;
  std::ofstream(log, std::ios::binary | std::ios::trunc).close();
  return log;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CommandRunnerWin32Test : public ::testing::Test {
 protected:
  CommandRunnerWin32Test() : comspec_("COMSPEC", SystemInterpreter()) { dir.Write("x.log", ""); }

  std::uint16_t Run(const ShortString& command, const ShortString& parameters) {
    return RunCommandTo(p.program, command, parameters, ShortString(dir.PathOf("x.log")));
  }
  // The message fields of the log's lines.
  std::vector<std::string> Logged() { return e2e::LogMessageFields(dir.Read("x.log")); }

  e2e::Win32TempDir dir;
  ScopedVariable comspec_;
  RealRunnerProgram p;
};

TEST_F(CommandRunnerWin32Test, ExitCodeShowsInTheResultLineAndTheCommandHasItsEffect) {
  EXPECT_EQ(Run("exit", "3"), 3);
  EXPECT_EQ(Run("ECHO", ShortString("fired>\"" + dir.PathOf("out.txt") + "\"")), 0);
  EXPECT_EQ(dir.Read("out.txt"), "fired\r\n");
  std::vector<std::string> logged = Logged();
  ASSERT_EQ(logged.size(), 4u);
  EXPECT_EQ(logged[0], "exit 3              ");
  EXPECT_EQ(logged[1], "ret: (Ex=  3;Er=  0)");
  EXPECT_EQ(logged[2].substr(0, 3), "...");  // the lower-cased line, cut at its front
  EXPECT_EQ(logged[3], "ret: (Ex=  0;Er=  0)");
  EXPECT_TRUE(e2e::AllLinesEndInCrLf(dir.Read("x.log")));
}

TEST_F(CommandRunnerWin32Test, MissingInterpreterLogsItsStartError) {
  ScopedVariable comspec("COMSPEC", dir.PathOf("missing.exe"));
  EXPECT_EQ(Run("exit", "3"), 0);
  EXPECT_EQ(Logged(), (std::vector<std::string>{"exit 3              ", "ret: (Ex=  0;Er=  2)"}));
}

TEST_F(CommandRunnerWin32Test, UnsetComspecIsCmdInTheSystemFolder) {
  ScopedVariable comspec("COMSPEC", std::nullopt);
  EXPECT_EQ(Run("exit", "4"), 4);
  EXPECT_EQ(Logged()[1], "ret: (Ex=  4;Er=  0)");
}

TEST_F(CommandRunnerWin32Test, EmptyComspecFailsToStart) {
  ScopedVariable comspec("COMSPEC", "");
  EXPECT_EQ(Run("exit", "4"), 0);
  EXPECT_EQ(Logged()[1], "ret: (Ex=  0;Er=  2)");
}

// Until the runner has started the command (for a stop that is to come while
// it runs), at most 30 s.
void WaitUntilACommandRuns(ProgramEnd& end) {
  for (int i = 0; i < 3000 && !end.CommandRunning(); ++i) Sleep(10);
}

// The whole stop path on the Win32 platform, in a process of its own (the
// stop cannot be taken back): a Ctrl-C while a command runs is the
// command's, a Ctrl-Break then is kept until the command has ended, and the
// waiter ends through its exit procedure with 255.
void StopDuringALongCommand(const std::string& log) {
  RealRunnerProgram t(/*real_end=*/true);
  ProgramEnd* end = t.platform.end;
  Program& p = t.program;
  end->InstallStopHandlers();
  static std::string log_name;
  log_name = log;
  InstallExitProcedure(p, [](Program& q) {
    WriteLog(q, "bye", ShortString(log_name));
    std::fputs("bye ran;", stderr);
  });

  std::thread requests([&] {
    // Both come while ping runs (about two seconds).
    WaitUntilACommandRuns(*end);
    Win32OnConsoleEvent(CTRL_C_EVENT);
    if (!end->StopRequested()) std::fputs("ctrl-c ignored;", stderr);
    Win32OnConsoleEvent(CTRL_BREAK_EVENT);
  });
  requests.detach();
  RunCommandTo(p, "ping", "-n 3 127.0.0.1 >nul", ShortString(log));
  std::fputs("went on after the command;", stderr);
  std::exit(0);
}

// The death test's own process runs the fixture again, with a folder of its
// own: the log is at a name that both processes know.
TEST(StopWin32Test, StopDuringALongCommandIsActedOnWhenItHasEnded) {
  ScopedVariable comspec("COMSPEC", SystemInterpreter());
  const std::string log = FreshTempLog("mavik-stop-during-command.log");
  EXPECT_EXIT(StopDuringALongCommand(log), ::testing::ExitedWithCode(255),
              "ctrl-c ignored;bye ran;");
  const std::vector<std::string> logged = e2e::LogMessageFields(ReadWhole(log));
  DeleteFileA(log.c_str());
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0].substr(0, 3), "...");  // ping's line
  EXPECT_EQ(logged[1], "ret: (Ex=  0;Er=  0)");
  EXPECT_EQ(logged[2], "bye                 ");
}

// A stop while a command runs that does not end by itself: the command is
// ended at the bound (its job, with ping inside), its result logged as a
// kill, and the waiter ends through its exit procedure, long before the
// command would have. In a process of its own, as a stop cannot be taken back.
void StopDuringAHangingCommand(const std::string& log) {
  RealRunnerProgram t(/*real_end=*/true);
  ProgramEnd* end = t.platform.end;
  Program& p = t.program;
  end->InstallStopHandlers();
  std::thread requests([end] {
    WaitUntilACommandRuns(*end);
    Win32OnConsoleEvent(CTRL_BREAK_EVENT);
  });
  requests.detach();
  RunCommandTo(p, "ping", "-n 60 127.0.0.1 >nul", ShortString(log));
  std::fputs("went on after the command;", stderr);
  std::exit(0);
}

TEST(StopWin32Test, AStopEndsAHangingCommandAtTheBound) {
  ScopedVariable comspec("COMSPEC", SystemInterpreter());
  const std::string log = FreshTempLog("mavik-stop-hanging-command.log");
  EXPECT_EXIT(StopDuringAHangingCommand(log), ::testing::ExitedWithCode(255), "");
  const std::vector<std::string> logged = e2e::LogMessageFields(ReadWhole(log));
  DeleteFileA(log.c_str());
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[1], "ret: (Ex=265;Er=  0)");
}

// The Ctrl-C that ends a command reaches every process of the console on a
// thread of its own, and the waiter's may come after the command has gone:
// for half a second after a command it is still the command's. In a process
// of its own, as a stop cannot be taken back.
void CtrlCJustAfterACommand() {
  std::unique_ptr<ProgramEnd> end = MakeNativeProgramEnd();
  end->SetCommandRunning(true);
  end->SetCommandRunning(false);
  Win32OnConsoleEvent(CTRL_C_EVENT);
  if (!end->StopRequested()) std::fputs("late ctrl-c is the command's;", stderr);
  Sleep(600);
  Win32OnConsoleEvent(CTRL_C_EVENT);
  if (end->StopRequested()) std::fputs("a later one stops;", stderr);
  std::exit(0);
}

TEST(StopWin32Test, ACtrlCJustAfterACommandIsStillTheCommands) {
  EXPECT_EXIT(CtrlCJustAfterACommand(), ::testing::ExitedWithCode(0),
              "late ctrl-c is the command's;a later one stops;");
}

}  // namespace
}  // namespace mavik
