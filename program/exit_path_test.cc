#include "program/exit_path.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_program.h"

namespace mavik {
namespace {

// Exit procedures are plain function pointers; each leaves a mark on the
// screen channel so that a test sees how often, and in which order, it ran.
void MarkingProcedure(Program& program) { program.platform.terminal->WriteScreen("[bye]"); }

void ReportingProcedure(Program& program) {
  program.platform.terminal->WriteScreen("[bye]");
  program.platform.terminal->WriteReport("bye line\n");
}

void ProcedureThatExits(Program& program) {
  program.platform.terminal->WriteScreen("[bye]");
  ExitProgram(program, 9);
  program.platform.terminal->WriteScreen("[after]");  // never reached
}

void ProcedureWithWriteError(Program& program) {
  program.platform.terminal->WriteScreen("[bye]");
  RuntimeErrorStop(program, 28, "log write");
  program.platform.terminal->WriteScreen("[after]");  // never reached
}

// Writes on the screen and a log file fail inside the sequence: each channel
// is given up, the sequence goes on, and the first error is the one kept.
void ProcedureWithFailingChannels(Program& program) {
  program.platform.terminal->WriteScreen("[bye]");
  ChannelFailed(program, Channel::kLog, 28, "log write", "full.log");
  ChannelFailed(program, Channel::kScreen, 5, "screen write");
  program.platform.terminal->WriteScreen("[done]");
}

void ProcedureThatBreaks(Program& program) {
  program.platform.terminal->WriteScreen("[bye]");
  CheckBreak(program);  // a stop signal meanwhile must not end it early
  program.platform.terminal->WriteScreen("[done]");
}

class ExitPathTest : public ::testing::Test {
 protected:
  TestProgram t;
  Program& program = t.program;
};

TEST_F(ExitPathTest, RunsTheProcedureOnceAndEndsWithTheCode) {
  InstallExitProcedure(program, MarkingProcedure);
  t.terminal.TakeKeyboard();
  EXPECT_EQ(ExitCodeOf([&] { ExitProgram(program, 3); }), 3);
  EXPECT_EQ(t.terminal.screen, "[bye]");
  EXPECT_EQ(t.end.terminations, 1);
  EXPECT_FALSE(t.terminal.keyboard_taken) << "the terminal is given back at every end";
  EXPECT_TRUE(t.terminal.report.empty()) << "no runtime error line on a plain exit";

  // The procedure was taken off before it ran: a later end does not run it,
  // and the first code stands.
  EXPECT_EQ(ExitCodeOf([&] { ExitProgram(program, 4); }), 3);
  EXPECT_EQ(t.terminal.screen, "[bye]");
}

TEST_F(ExitPathTest, EndsWithoutAProcedure) {
  EXPECT_EQ(ExitCodeOf([&] { ExitProgram(program, 0); }), 0);
  EXPECT_EQ(t.end.terminations, 1);
}

// A stop inside the procedure ends at once: the rest of the procedure is
// skipped, it does not run again, and the new code stands, so a failure while
// ending is not lost behind the code of the end it interrupted.
TEST_F(ExitPathTest, StopInsideTheProcedureEndsAtOnceWithItsCode) {
  InstallExitProcedure(program, ProcedureThatExits);
  EXPECT_EQ(ExitCodeOf([&] { ExitProgram(program, 0); }), 9);
  EXPECT_EQ(t.terminal.screen, "[bye]");
  EXPECT_EQ(t.end.terminations, 1);
  EXPECT_FALSE(t.terminal.keyboard_taken);
}

TEST_F(ExitPathTest, WriteErrorInsideTheProcedureIsNotReportedAsSuccess) {
  InstallExitProcedure(program, ProcedureWithWriteError);
  EXPECT_EQ(ExitCodeOf([&] { ExitProgram(program, 0); }), 28);
  EXPECT_EQ(t.terminal.screen, "[bye]");
  EXPECT_EQ(t.terminal.report, "Runtime error 28 at log write.\n");
  EXPECT_EQ(t.end.terminations, 1);
}

TEST_F(ExitPathTest, FailedChannelInsideTheProcedureIsGivenUpAndTheSequenceGoesOn) {
  InstallExitProcedure(program, ProcedureWithFailingChannels);
  EXPECT_EQ(ExitCodeOf([&] { ExitProgram(program, 0); }), 28);
  EXPECT_EQ(t.terminal.screen, "[bye][done]");
  EXPECT_EQ(t.terminal.report, "Runtime error 28 at log write.\n");
  EXPECT_TRUE(LogFailed(program, "full.log"));
  EXPECT_FALSE(LogFailed(program, "other.log"));
  EXPECT_TRUE(program.exit.screen_failed);
  EXPECT_EQ(t.end.terminations, 1);
}

// A failure inside the sequence takes over from an end by a stop signal, so
// that lost lines are not reported as a clean stop; an end that began with an
// error keeps its code.
TEST(ExitPathTestCases, FirstErrorGivesTheCode) {
  struct Case {
    int code;
    int ends_with;
    const char* line;
  } cases[] = {
      {255, 28, "Runtime error 28 at log write.\n"},
      {67, 67, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TestProgram t;
    InstallExitProcedure(t.program, ProcedureWithFailingChannels);
    EXPECT_EQ(ExitCodeOf([&] { ExitProgram(t.program, c.code); }), c.ends_with);
    EXPECT_EQ(t.terminal.screen, "[bye][done]");
    EXPECT_EQ(t.terminal.report, c.line);
  }
}

// Standard output is what failed: the runtime error line goes to standard
// error, and the sequence ran with that channel silent.
TEST_F(ExitPathTest, RuntimeErrorLineGoesToStandardErrorWhenStandardOutputFailed) {
  InstallExitProcedure(program, ReportingProcedure);
  t.terminal.report_error = 28;
  EXPECT_EQ(ExitCodeOf([&] { ChannelFailed(program, Channel::kReport, 28, "report write"); }), 28);
  EXPECT_EQ(t.terminal.screen, "[bye]");
  EXPECT_EQ(t.terminal.errors, "Runtime error 28 at report write.\n");
}

TEST(ExitPathTestCases, RuntimeErrorLineComesAfterTheProcedure) {
  struct Case {
    bool range_error;
    int error;
    const char* place;
    const char* line;
  } cases[] = {
      {false, 28, "log write", "Runtime error 28 at log write.\n"},
      {false, 5, "screen write", "Runtime error 5 at screen write.\n"},
      {true, 201, "NowStamp", "Runtime error 201 at NowStamp.\n"},
  };
  for (const Case& c : cases) {
    TestProgram t;
    InstallExitProcedure(t.program, ReportingProcedure);
    int code = ExitCodeOf([&] {
      if (c.range_error) {
        RangeErrorStop(t.program, c.place);
      } else {
        RuntimeErrorStop(t.program, c.error, c.place);
      }
    });
    EXPECT_EQ(code, c.error) << c.line;
    EXPECT_EQ(t.terminal.screen, "[bye]") << c.line;
    EXPECT_EQ(t.terminal.report, std::string("bye line\n") + c.line);
  }
}

TEST_F(ExitPathTest, CheckBreakStopsWithCode255OnlyWhenASignalCame) {
  InstallExitProcedure(program, MarkingProcedure);
  EXPECT_EQ(ExitCodeOf([&] { CheckBreak(program); }), -1);
  EXPECT_EQ(t.terminal.screen, "");

  t.end.stop_requested = true;
  EXPECT_EQ(ExitCodeOf([&] { CheckBreak(program); }), 255);
  EXPECT_EQ(t.terminal.screen, "[bye]");
  EXPECT_TRUE(t.terminal.report.empty());
}

TEST_F(ExitPathTest, SignalWhileEndingDoesNotCutTheProcedureShort) {
  InstallExitProcedure(program, ProcedureThatBreaks);
  t.end.stop_requested = true;
  EXPECT_EQ(ExitCodeOf([&] { ExitProgram(program, 0); }), 0);
  EXPECT_EQ(t.terminal.screen, "[bye][done]");
  EXPECT_EQ(t.end.terminations, 1);
}

}  // namespace
}  // namespace mavik
