/*
 * Runs the shutdown sequence from its trigger to the final exit code against the fakes in
 * TestProgram. A test installs ConfigShutdown as the exit procedure, fills the store with key and
 * value texts, ends the program through the exit path, and then checks the logs, the screen, the
 * started commands and the code.
 */
#include "config/shutdown.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <initializer_list>
#include <string>
#include <vector>

#include "program/exit_path.h"
#include "program/store_access.h"
#include "store/block_list.h"
#include "support/fields.h"
#include "tests/test_program.h"
#include "tests/test_texts.h"

namespace mavik {
namespace {

using Texts = std::vector<std::string>;

// A store as start-up leaves it, with the shutdown sequence installed.
struct ShutdownTest : ::testing::Test {
  // Both log files exist from the start, but a log gets lines only once the store has a LOGFILE
  // entry for it.
  ShutdownTest() {
    t.log_files.files["a.log"] = "";
    t.log_files.files["b.log"] = "";
    InstallExitProcedure(t.program, ConfigShutdown);
  }
  // An entry is two texts in a row, key first; anything appended between them would break the
  // pairing.
  void Entry(const char* key, const char* value) {
    AppendStoreText(t.program, key);
    AppendStoreText(t.program, value);
  }
  // The keys are interleaved on purpose: the sequence has to find the nth entry of a key, not a
  // block of neighbours. FILE comes last, after the command whose %file% it fills.
  void FullStore() {
    Entry("LOGFILE", "a.log");
    Entry("BYE.ECHO", "so long");
    Entry("BYE.COMMAND", "Tidy Up");
    Entry("LOGFILE", "b.log");
    Entry("BYE.ECHO", "");
    Entry("BYE.COMMAND", "rm -f %file%");
    Entry("FILE", "x.tmp");
  }
  int End(int code) {
    return ExitCodeOf([&] { ExitProgram(t.program, code); });
  }
  Texts Log(const std::string& name) { return LogFields(t.log_files.files[name]); }

  TestProgram t;
};

TEST_F(ShutdownTest, EveryLogGetsTheClosingLinesInOrder) {
  FullStore();
  EXPECT_EQ(End(0), 0);
  // Seven fields: the end line, two for each of the two commands, and the two closing lines. The
  // log shows a command in lower case, while the runner gets it as it was written.
  Texts expected = FittedFields({"- END   {Main}", "tidy up ", "ret: (Ex=  0;Er=  0)",
                                 "rm -f x.tmp ", "ret: (Ex=  0;Er=  0)", "- Normal shutdown", ""});
  EXPECT_EQ(Log("a.log"), expected);
  EXPECT_EQ(Log("b.log"), expected);
  // The empty BYE.ECHO still shows as an empty line.
  EXPECT_EQ(t.terminal.screen, "so long\n\n");
  ASSERT_EQ(t.runner.started.size(), 2u);
  EXPECT_EQ(t.runner.started[0].text, "Tidy Up ");
  EXPECT_EQ(t.runner.started[1].text, "rm -f x.tmp ");
  // The store is emptied and its memory given back.
  EXPECT_EQ(Count(t.program.store), 0);
  EXPECT_EQ(t.heap.TotalFree(), 32768u);
  EXPECT_EQ(t.terminal.report, "");
}

// The failing command leaves its mark only in the log, as Ex=  1; each code given to ExitProgram
// comes out unchanged.
TEST(ShutdownTestCases, RunsOnceAndKeepsTheExitCode) {
  for (int code : {0, 67, 255, 28, 201}) {
    SCOPED_TRACE(code);
    TestProgram p;
    p.log_files.files["a.log"] = "";
    InstallExitProcedure(p.program, ConfigShutdown);
    AppendStoreText(p.program, "LOGFILE");
    AppendStoreText(p.program, "a.log");
    AppendStoreText(p.program, "BYE.COMMAND");
    AppendStoreText(p.program, "false");
    p.runner.result.exit_word = 1;  // what the bye.command gives does not matter
    EXPECT_EQ(ExitCodeOf([&] { ExitProgram(p.program, code); }), code);
    EXPECT_EQ(p.program.exit.procedure, nullptr);  // taken off: it cannot run again
    EXPECT_EQ(p.end.terminations, 1);
    EXPECT_EQ(p.runner.started.size(), 1u);
    EXPECT_EQ(LogFields(p.log_files.files["a.log"]),
              FittedFields(
                  {"- END   {Main}", "false ", "ret: (Ex=  1;Er=  0)", "- Normal shutdown", ""}));
  }
}

TEST_F(ShutdownTest, WithoutLogFileTheEchoesAndCommandsStillHappen) {
  Entry("BYE.ECHO", "bye");
  Entry("BYE.COMMAND", "true");
  EXPECT_EQ(End(0), 0);
  EXPECT_EQ(t.terminal.screen, "bye\n");
  ASSERT_EQ(t.runner.started.size(), 1u);
  EXPECT_EQ(t.terminal.report, "");  // nothing logged, not even to standard output
  EXPECT_EQ(t.log_files.calls, Texts{});
}

// With no entries both counts are zero, so neither loop runs, and the log lines have no file to go
// to.
TEST_F(ShutdownTest, AnEmptyStoreEndsQuietly) {
  EXPECT_EQ(End(0), 0);
  EXPECT_EQ(t.terminal.screen, "");
  EXPECT_EQ(t.terminal.report, "");
  EXPECT_TRUE(t.runner.started.empty());
}

// A channel that fails inside the sequence gets nothing more, and every
// remaining step still runs for the others; the first error gives the code.
TEST(ShutdownTestCases, AFailedChannelIsGivenUpAndTheSequenceGoesOn) {
  const Texts whole = FittedFields({"- END   {Main}", "tidy up ", "ret: (Ex=  0;Er=  0)", "two ",
                                    "ret: (Ex=  0;Er=  0)", "- Normal shutdown", ""});
  struct Case {
    const char* what;
    void (*fail)(TestProgram&);
    int code;
    Texts a_log;  // what a.log holds afterwards; b.log always gets it all
    const char* screen;
  } cases[] = {
      {"a.log's writes fail from the first line",
       [](TestProgram& p) { p.log_files.write_errors["a.log"] = ENOSPC; },
       ENOSPC,
       {},
       "bye\n"},
      {"the screen fails at the bye.echo", [](TestProgram& p) { p.terminal.screen_error = EIO; },
       EIO, whole, ""},
      {"a.log fails inside the first bye.command",
       [](TestProgram& p) {
         // The fault begins while the first command runs. The end line and the command's own line
         // are in a.log by then, so its ret line is the first to be lost.
         p.runner.on_run = [&p](const FakeProgramRunner::Started&) {
           p.log_files.write_errors["a.log"] = EPIPE;
           return RunResult{};
         };
       },
       EPIPE, FittedFields({"- END   {Main}", "tidy up "}), "bye\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram p;
    p.log_files.files["a.log"] = "";
    p.log_files.files["b.log"] = "";
    InstallExitProcedure(p.program, ConfigShutdown);
    for (const char* text : {"LOGFILE", "a.log", "BYE.ECHO", "bye", "BYE.COMMAND", "Tidy Up",
                             "LOGFILE", "b.log", "BYE.COMMAND", "two"}) {
      AppendStoreText(p.program, text);
    }
    // The fault is set only after the store is filled, and the exit starts with code 0, so a code
    // other than 0 can come only from the failed channel.
    c.fail(p);
    EXPECT_EQ(ExitCodeOf([&] { ExitProgram(p.program, 0); }), c.code);
    EXPECT_EQ(p.end.terminations, 1);
    EXPECT_EQ(LogFields(p.log_files.files["a.log"]), c.a_log);
    EXPECT_EQ(LogFields(p.log_files.files["b.log"]), whole);
    EXPECT_EQ(p.terminal.screen, c.screen);
    // Both commands start in each case, even when the log that records them has failed.
    EXPECT_EQ(p.runner.started.size(), 2u);
    EXPECT_EQ(Count(p.program.store), 0);
    // The log that was given up must be closed as well.
    EXPECT_EQ(p.log_files.OpenCount(), 0);
  }
}

// The bye.command runs are not handed stop signals: a stop does not
// interrupt the sequence.
TEST_F(ShutdownTest, ByeCommandsAreNotHandedStops) {
  FullStore();
  // The stop is pending before the sequence begins, unlike in the next test, where it arrives
  // while a command runs.
  t.end.stop_requested = true;
  EXPECT_EQ(End(255), 255);
  ASSERT_EQ(t.runner.started.size(), 2u);
  EXPECT_FALSE(t.runner.started[0].pass_stops);
  EXPECT_FALSE(t.runner.started[1].pass_stops);
}

TEST_F(ShutdownTest, AStopSignalDuringTheSequenceDoesNotCutItShort) {
  FullStore();
  t.runner.on_run = [this](const FakeProgramRunner::Started&) {
    t.end.stop_requested = true;
    return RunResult{};
  };
  // The code stays 0 although a stop was requested on the way: the second command still starts,
  // and the log gets all seven fields.
  EXPECT_EQ(End(0), 0);
  EXPECT_EQ(t.runner.started.size(), 2u);
  EXPECT_EQ(Log("a.log").size(), 7u);
  EXPECT_EQ(Count(t.program.store), 0);
}

TEST_F(ShutdownTest, ARuntimeErrorLineComesAfterTheWholeSequence) {
  FullStore();
  // Gathered over both commands, so the error line showing up before either of them is enough to
  // fail the test.
  bool line_before_commands = false;
  t.runner.on_run = [&](const FakeProgramRunner::Started&) {
    line_before_commands |= !t.terminal.report.empty();
    return RunResult{};
  };
  EXPECT_EQ(ExitCodeOf([&] { RuntimeErrorStop(t.program, ENOSPC, "log write"); }), ENOSPC);
  EXPECT_FALSE(line_before_commands);
  EXPECT_EQ(t.terminal.screen, "so long\n\n");
  // The empty closing field is the last one logged, which shows that the sequence ran to its end
  // under a runtime error too.
  EXPECT_EQ(Log("b.log").back(), "");
  EXPECT_EQ(Log("b.log").size(), 7u);
  EXPECT_EQ(t.terminal.report, "Runtime error 28 at log write.\n");
}

}  // namespace
}  // namespace mavik
