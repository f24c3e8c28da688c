/*
 * Drives the wrappers on a TestProgram, whose heap, clock and terminal the tests can set up and
 * look into. ExitCodeOf runs a call that ends the program and gives its exit code, so a test can
 * go on to check what the stop left on the screen, in the report and in the lists. Failures are
 * provoked by an overwritten block size, a clock with a bad month and a heap with nothing left.
 */
#include "program/store_access.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "program/exit_path.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

// A block the heap refuses back (here one whose size was overwritten) means
// broken bookkeeping: the runtime error stop 204 through the one exit path,
// which gives the terminal back, rather than an abort.
TEST(StoreAccessTest, HeapThatRefusesABlockBackEndsThroughTheExitPath) {
  for (bool clear : {true, false}) {
    TestProgram t;
    // Taken first, so that the check after the stop shows the exit path giving it back.
    t.terminal.TakeKeyboard();
    BlockList list;
    AppendStoreText(t.program, "A");
    AppendOrFail(t.program, list, "sixteen bytes...", 16);
    // The block was taken for 16 bytes; a release that claims 4000 is what the heap refuses.
    list.first->size = 4000;
    EXPECT_EQ(ExitCodeOf([&] {
                if (clear) {
                  Clear(t.program, list);
                } else {
                  Delete(t.program, list, 1);
                }
              }),
              204);
    EXPECT_FALSE(t.terminal.keyboard_taken);
    EXPECT_NE(t.terminal.report.find("Runtime error 204 at heap release.\n"), std::string::npos);
  }
}

TEST(StoreAccessTest, MonthOutsideTheTableIsARangeError) {
  // 0 and 13 lie just outside the two ends of the range 1-12.
  for (int month : {0, 13, -1}) {
    TestProgram t;
    FixedDateClock& clock = t.Use(std::make_unique<FixedDateClock>(DateReading{2027, month, 5, 2}));
    Program& program = t.program;
    EXPECT_EQ(ExitCodeOf([&] { NowStamp(program); }), 201) << "month " << month;
    EXPECT_NE(t.terminal.report.find("Runtime error 201 at "), std::string::npos);
    // Through a lookup of "now" as well: the expansion takes the same stamp.
    TestProgram u;
    // A second program, since the first has already gone through its exit path.
    u.Use(std::make_unique<FixedDateClock>(clock));
    Program& program_u = u.program;
    EXPECT_EQ(ExitCodeOf([&] { GetValue(program_u, "now", 1); }), 201) << "month " << month;
  }
}

TEST(StoreAccessTest, LookupsSeeTheProgramsStoreAndClock) {
  TestProgram t;
  AppendStoreText(t.program, "AT");
  AppendStoreText(t.program, "at %now%");
  EXPECT_EQ(CountKey(t.program, "at"), 1);
  // Two spaces after "at": one from the stored text, one that pads the day 5 to two places.
  EXPECT_EQ(GetValue(t.program, "at", 1), "at  5-JAN-2027, 03:04:05.06");
  EXPECT_EQ(NowStamp(t.program), " 5-JAN-2027, 03:04:05.06");
  EXPECT_EQ(LastListedLogFile(t.program), "") << "no logfile entry is standard output";
  AppendStoreText(t.program, "LOGFILE");
  AppendStoreText(t.program, "a.log");
  AppendStoreText(t.program, "LOGFILE");
  AppendStoreText(t.program, "b.log");
  EXPECT_EQ(LastListedLogFile(t.program), "b.log");
}

TEST(StoreAccessTest, AppendStoreTextStopsWhenMemoryIsShort) {
  TestProgram t;
  // Asks for the whole free size as one block, so the free memory must still be in one piece.
  void* rest = t.heap.Take(t.heap.TotalFree());
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(ExitCodeOf([&] { AppendStoreText(t.program, "KEY"); }), 67);
  EXPECT_EQ(Count(t.program.store), 0);
}

// Its mark on the screen shows when the exit procedure ran: after the two fatal lines.
void MarkingProcedure(Program& program) { program.platform.terminal->WriteScreen("[shutdown]\n"); }

TEST(StoreAccessTest, AppendOrFailStopsWithTheTwoBelledLinesAndCode67) {
  TestProgram t;
  InstallExitProcedure(t.program, MarkingProcedure);
  BlockList list;
  AppendOrFail(t.program, list, "abc", 3);
  ASSERT_EQ(Count(list), 1);

  // Take what is left, so that the next node cannot be had.
  void* rest = t.heap.Take(t.heap.TotalFree());
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(ExitCodeOf([&] { AppendOrFail(t.program, list, "defg", 4); }), 67);
  EXPECT_EQ(t.terminal.screen,
            "Memory or I/O error. Possibly out of memory.\a\n"
            "Program terminated\a\n"
            "[shutdown]\n");
  EXPECT_EQ(t.terminal.report, "") << "a fatal stop is no runtime error";
  EXPECT_EQ(Count(list), 1);
  EXPECT_EQ(t.end.terminations, 1);
}

}  // namespace
}  // namespace mavik
