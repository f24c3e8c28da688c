/*
 * Drives RunCommand and RunCommandTo against the fakes of a TestProgram, so no real shell starts.
 * The log writer is started first, then a command is run, and the tests look at what the fake
 * runner was handed and what the fake log files hold. Hooks set in on_run act at the moment the
 * command would be running, which is how the order of logging, keyboard handling and stop signals
 * is observed.
 */
#include "commands/command_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logging/log_writer.h"
#include "program/store_access.h"
#include "support/text.h"
#include "tests/test_program.h"
#include "tests/test_texts.h"

namespace mavik {
namespace {

struct CommandRunnerTest : ::testing::Test {
  CommandRunnerTest() {
    StartLogWriter(t.program);
    t.log_files.files["x.log"] = "";
  }

  // The store takes an entry as two texts in a row, first the key in capitals and then its value,
  // so these two appends must stay in this order.
  void Entry(const ShortString& key, const ShortString& value) {
    AppendStoreText(t.program, UpperText(key));
    AppendStoreText(t.program, value);
  }

  TestProgram t;
};

// The message field is 20 characters wide: shorter lines are padded, and longer ones keep their
// last 17 behind "...". Only the logged copy is lowered. With no parameters the joining space
// still reaches the interpreter, hence "Backup.SH ".
TEST(CommandRunnerTestCases, LogsLowerCaseAndRunsTheLineUnchanged) {
  struct Case {
    const char* command;
    const char* parameters;
    const char* logged;  // the message field
    const char* text;    // what the interpreter gets behind -c
  } cases[] = {
      {"dir", "*.exe", "dir *.exe           ", "dir *.exe"},
      {"DIR", "*.EXE /W", "dir *.exe /w        ", "DIR *.EXE /W"},
      {"Backup.SH", "", "backup.sh           ", "Backup.SH "},
      {"/usr/local/bin/Nightly-Backup", "--All", "...htly-backup --all",
       "/usr/local/bin/Nightly-Backup --All"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // A fresh program for each case keeps the counts below at one start and two log lines.
    TestProgram p;
    StartLogWriter(p.program);
    p.log_files.files["x.log"] = "";
    RunCommandTo(p.program, c.command, c.parameters, "x.log");
    ASSERT_EQ(p.runner.started.size(), 1u);
    EXPECT_EQ(p.runner.started[0].interpreter, "/bin/sh");
    EXPECT_EQ(p.runner.started[0].text, c.text);
    std::vector<std::string> logged = LogFields(p.log_files.files["x.log"]);
    ASSERT_EQ(logged.size(), 2u);
    // An expected text longer than 20 characters would wrap this unsigned subtraction.
    EXPECT_EQ(logged[0], std::string(c.logged).append(20 - std::string(c.logged).size(), ' '));
  }
}

TEST_F(CommandRunnerTest, CommandIsLoggedBeforeItStarts) {
  std::string log_at_start;
  // The log is copied inside the run, between the two log calls, so a command logged too late
  // would leave the copy empty.
  t.runner.on_run = [&](const FakeProgramRunner::Started&) {
    log_at_start = t.log_files.files["x.log"];
    return RunResult{};
  };
  RunCommandTo(t.program, "true", "", "x.log");
  EXPECT_EQ(LogFields(log_at_start), (std::vector<std::string>{"true                "}));
}

TEST(CommandRunnerTestCases, ResultLineHoldsExitWordAndStartError) {
  struct Case {
    // The initializers give the start error first and the exit word second, the reverse of the
    // logged line: {2, 0} becomes Ex=  0;Er=  2. A word of 0x100 | 9 is 256 + 9, logged as 265.
    RunResult result;
    const char* line;
  } cases[] = {
      {{0, 0}, "ret: (Ex=  0;Er=  0)"},         {{0, 3}, "ret: (Ex=  3;Er=  0)"},
      {{0, 0x100 | 9}, "ret: (Ex=265;Er=  0)"}, {{2, 0}, "ret: (Ex=  0;Er=  2)"},
      {{13, 0}, "ret: (Ex=  0;Er= 13)"},
  };
  for (const Case& c : cases) {
    TestProgram p;
    StartLogWriter(p.program);
    p.log_files.files["x.log"] = "";
    p.runner.result = c.result;
    EXPECT_EQ(RunCommandTo(p.program, "cmd", "", "x.log"), c.result.exit_word);
    std::vector<std::string> logged = LogFields(p.log_files.files["x.log"]);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[1], c.line);
  }
}

TEST_F(CommandRunnerTest, InterpreterIsComspec) {
  t.environment.variables["COMSPEC"] = "/usr/bin/bash";
  RunCommandTo(t.program, "ls", "", "x.log");
  ASSERT_EQ(t.runner.started.size(), 1u);
  EXPECT_EQ(t.runner.started[0].interpreter, "/usr/bin/bash");
}

TEST_F(CommandRunnerTest, EmptyComspecFailsToStartButBothLinesAreLogged) {
  t.environment.variables["COMSPEC"] = "";
  // Failing only on an empty interpreter makes the logged Er=2 prove that the empty COMSPEC
  // reached the runner unreplaced.
  t.runner.on_run = [](const FakeProgramRunner::Started& s) {
    return s.interpreter.empty() ? RunResult{2, 7} : RunResult{};
  };
  // Whatever exit word the platform reports is handed back.
  EXPECT_EQ(RunCommandTo(t.program, "dir", "", "x.log"), 7);
  EXPECT_EQ(LogFields(t.log_files.files["x.log"]),
            (std::vector<std::string>{"dir                 ", "ret: (Ex=  7;Er=  2)"}));
  EXPECT_TRUE(t.terminal.screen.empty());
}

TEST_F(CommandRunnerTest, RunCommandLogsToEveryLogFileAndRunCommandToToOne) {
  t.log_files.files["a.log"] = "";
  Entry("logfile", "a.log");
  Entry("logfile", "x.log");
  RunCommand(t.program, "A", "b");
  RunCommandTo(t.program, "only", "", "a.log");

  std::vector<std::string> to_all{"a b                 ", "ret: (Ex=  0;Er=  0)"};
  // Checked after both runs, so it also shows that the second command left x.log alone.
  EXPECT_EQ(LogFields(t.log_files.files["x.log"]), to_all);
  to_all.push_back("only                ");
  to_all.push_back("ret: (Ex=  0;Er=  0)");
  EXPECT_EQ(LogFields(t.log_files.files["a.log"]), to_all);
}

// The fixture's x.log exists, but no logfile entry names it, so RunCommand has nowhere to log.
TEST_F(CommandRunnerTest, WithoutLogFileNothingIsLoggedButTheCommandRuns) {
  RunCommand(t.program, "echo", "hi");
  ASSERT_EQ(t.runner.started.size(), 1u);
  EXPECT_EQ(t.runner.started[0].text, "echo hi");
  EXPECT_TRUE(t.log_files.calls.empty());
  EXPECT_TRUE(t.terminal.report.empty());
  EXPECT_TRUE(t.terminal.screen.empty());
}

TEST_F(CommandRunnerTest, KeyboardIsTheCommandsWhileItRuns) {
  t.terminal.TakeKeyboard();
  // Starts as true so that the test fails if the hook never runs.
  bool taken_while_running = true;
  t.runner.on_run = [&](const FakeProgramRunner::Started&) {
    taken_while_running = t.terminal.keyboard_taken;
    return RunResult{};
  };
  RunCommandTo(t.program, "vi", "", "x.log");
  EXPECT_FALSE(taken_while_running);
  EXPECT_TRUE(t.terminal.keyboard_taken);
}

// A stop is handed on to a running command, except to the bye.command runs
// of the shutdown sequence.
TEST_F(CommandRunnerTest, StopsArePassedOnExceptWhileEnding) {
  RunCommandTo(t.program, "sleep", "60", "x.log");
  // The flag is read afresh on each run, so the same program gives both answers.
  t.program.exit.ending = true;
  RunCommandTo(t.program, "sleep", "60", "x.log");
  ASSERT_EQ(t.runner.started.size(), 2u);
  EXPECT_TRUE(t.runner.started[0].pass_stops);
  EXPECT_FALSE(t.runner.started[1].pass_stops);
}

TEST_F(CommandRunnerTest, StopSignalDuringTheCommandIsActedOnAfterItsResultIsLogged) {
  t.runner.on_run = [&](const FakeProgramRunner::Started&) {
    t.end.stop_requested = true;
    return RunResult{0, 4};
  };
  // The stop ends the program with 255 before RunCommandTo can return the command's 4. That word
  // still shows in the log because the break check comes after the result line.
  EXPECT_EQ(ExitCodeOf([&] { RunCommandTo(t.program, "sleep", "60", "x.log"); }), 255);
  EXPECT_EQ(LogFields(t.log_files.files["x.log"]),
            (std::vector<std::string>{"sleep 60            ", "ret: (Ex=  4;Er=  0)"}));
}

}  // namespace
}  // namespace mavik
