#include "program/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "program/exit_path.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

void MarkingProcedure(Program& program) { program.platform.terminal->WriteReport("bye\n"); }

TEST(ConsoleTest, ChannelsWriteTheirLines) {
  TestProgram t;
  ScreenWrite(t.program, "Loading:");
  ScreenToColumnOne(t.program);
  ScreenWriteLine(t.program, "echo");
  ReportWrite(t.program, "Mavik");
  ReportWriteLine(t.program, ": done");
  ReportClose(t.program);
  EXPECT_EQ(t.terminal.screen, "Loading:\recho\n");
  EXPECT_EQ(t.terminal.report, "Mavik: done\n");
}

// The line end is the platform's answer, on both channels and in the
// runtime error line alike.
TEST(ConsoleTest, LinesEndWithThePlatformsLineEnd) {
  TestProgram t;
  t.platform.line_end = "\r\n";
  ScreenWriteLine(t.program, "echo");
  ReportWriteLine(t.program, "Mavik: done");
  t.terminal.screen_error = EIO;
  EXPECT_EQ(ExitCodeOf([&] { ScreenWriteLine(t.program, "x"); }), EIO);
  EXPECT_EQ(t.terminal.screen, "echo\r\n");
  EXPECT_EQ(t.terminal.report,
            "Mavik: done\r\nRuntime error " + std::to_string(EIO) + " at screen write.\r\n");
}

// A failed write is the runtime error stop: the exit procedure runs, the code
// is the errno of the write, and the error line follows on standard output.
TEST(ConsoleTest, FailedWriteIsTheRuntimeErrorStopWithItsErrno) {
  struct Case {
    const char* name;
    bool screen;  // which channel fails
    int error;
    std::function<void(Program&)> write;
    const char* place;
  } cases[] = {
      {"ScreenWrite", true, EIO, [](Program& p) { ScreenWrite(p, "x"); }, "screen write"},
      {"ScreenWriteLine", true, ENOSPC, [](Program& p) { ScreenWriteLine(p, "x"); },
       "screen write"},
      {"ScreenToColumnOne", true, EIO, [](Program& p) { ScreenToColumnOne(p); }, "screen write"},
      {"ReportWrite", false, EPIPE, [](Program& p) { ReportWrite(p, "x"); }, "report write"},
      {"ReportWriteLine", false, ENOSPC, [](Program& p) { ReportWriteLine(p, "x"); },
       "report write"},
      {"ReportClose", false, EIO, [](Program& p) { ReportClose(p); }, "report close"},
  };
  for (const Case& c : cases) {
    TestProgram t;
    InstallExitProcedure(t.program, MarkingProcedure);
    if (c.screen) {
      t.terminal.screen_error = c.error;
    } else {
      t.terminal.report_error = c.error;
    }
    EXPECT_EQ(ExitCodeOf([&] { c.write(t.program); }), c.error) << c.name;
    if (c.screen) {
      // The report channel still works and carries the error line.
      EXPECT_EQ(t.terminal.report,
                "bye\nRuntime error " + std::to_string(c.error) + " at " + c.place + ".\n")
          << c.name;
    }
    EXPECT_EQ(t.end.terminations, 1) << c.name;
  }
}

TEST(ConsoleTest, ScreenWritesAndPausesActOnAStopSignal) {
  {
    TestProgram t;
    t.end.stop_requested = true;
    EXPECT_EQ(ExitCodeOf([&] { ScreenWriteLine(t.program, "echo"); }), 255);
    EXPECT_EQ(t.terminal.screen, "") << "the signal is seen before the write";
  }
  {
    TestProgram t;
    t.terminal.on_pause = [&] { t.end.stop_requested = true; };
    EXPECT_EQ(ExitCodeOf([&] { Pause(t.program, 100); }), 255);
    EXPECT_EQ(t.terminal.pauses, std::vector<int>{100});
  }
  {
    TestProgram t;
    EXPECT_EQ(ExitCodeOf([&] { Pause(t.program, 500); }), -1);
  }
}

}  // namespace
}  // namespace mavik
