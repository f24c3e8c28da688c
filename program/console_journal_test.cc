#include "program/console_journal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "program/console.h"
#include "program/exit_path.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

// Each kind of line on both channels: at a terminal (or a pipe, a file)
// every byte as given; where the channel is the journal's stream, the
// priority journald reads in front and no bell.
TEST(ConsoleJournalTest, EachKindOfLineAtATerminalAndInTheJournal) {
  struct Case {
    const char* what;
    const char* text;
    LineKind kind;
    const char* terminal;
    const char* journal;
  };
  const Case cases[] = {
      {"an event line", "Mavik: done", LineKind::kInfo, "Mavik: done\n", "<6>Mavik: done\n"},
      {"a warning with its bell", "Warning: < 3 words in wait-script event\a", LineKind::kWarning,
       "Warning: < 3 words in wait-script event\a\n",
       "<4>Warning: < 3 words in wait-script event\n"},
      {"a fatal stop", "Memory or I/O error. Possibly out of memory.\a", LineKind::kError,
       "Memory or I/O error. Possibly out of memory.\a\n",
       "<3>Memory or I/O error. Possibly out of memory.\n"},
      {"bells alone", "\a\a", LineKind::kError, "\a\a\n", "\n"},
      {"an empty line", "", LineKind::kInfo, "\n", "\n"},
      // Its own text never reads as a priority.
      {"a line that looks like a priority", "<3>echo", LineKind::kInfo, "<3>echo\n",
       "<6><3>echo\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool journal : {false, true}) {
      TestProgram t;
      t.supervisor.journal = {journal, journal};
      ScreenWriteLine(t.program, c.text, c.kind);
      ReportWriteLine(t.program, c.text, c.kind);
      EXPECT_EQ(t.terminal.screen, journal ? c.journal : c.terminal);
      EXPECT_EQ(t.terminal.report, journal ? c.journal : c.terminal);
    }
  }
}

// Each channel is told apart: the report channel in the journal, the screen
// a terminal (or the other way round) changes only that one.
TEST(ConsoleJournalTest, OnlyTheChannelThatIsTheJournalChanges) {
  TestProgram t;
  t.supervisor.journal.report = true;
  ScreenWriteLine(t.program, "Program terminated\a", LineKind::kError);
  ReportWriteLine(t.program, "Program terminated\a", LineKind::kError);
  EXPECT_EQ(t.terminal.screen, "Program terminated\a\n");
  EXPECT_EQ(t.terminal.report, "<3>Program terminated\n");
}

// Lines written in pieces take one priority, in front of the first piece;
// the cursor's return to column 1, which the journal cannot show, ends the
// line instead; a CR LF line end leaves no CR.
TEST(ConsoleJournalTest, PiecesCursorMovesAndLineEnds) {
  for (const bool journal : {false, true}) {
    TestProgram t;
    t.supervisor.journal = {journal, journal};
    ScreenWrite(t.program, "Loading:");
    ScreenWrite(t.program, "x.cfg");
    ScreenToColumnOne(t.program);
    ScreenWriteLine(t.program, "Cfg-file x.cfg loaded.");
    t.platform.line_end = "\r\n";
    ReportWriteLine(t.program, "Mavik: done");
    if (journal) {
      EXPECT_EQ(t.terminal.screen, "<6>Loading:x.cfg\n<6>Cfg-file x.cfg loaded.\n");
      EXPECT_EQ(t.terminal.report, "<6>Mavik: done\n");
    } else {
      EXPECT_EQ(t.terminal.screen, "Loading:x.cfg\rCfg-file x.cfg loaded.\n");
      EXPECT_EQ(t.terminal.report, "Mavik: done\r\n");
    }
  }
}

// The log lines on standard output are of the kind in force while they are
// written, and the runtime error line of a stop is an error.
TEST(ConsoleJournalTest, LogLinesTakeTheirKindAndTheRuntimeErrorLineIsAnError) {
  TestProgram t;
  t.supervisor.journal = {true, true};
  {
    const LogLineKind warning(t.program, LineKind::kWarning);
    ReportWrite(t.program, "MAVIK       :ret: (Ex=  1;Er=  0)\n");
  }
  ReportWrite(t.program, "MAVIK       :- END   {Main}\n");
  t.terminal.screen_error = EIO;
  EXPECT_EQ(ExitCodeOf([&] { ScreenWriteLine(t.program, "x"); }), EIO);
  EXPECT_EQ(t.terminal.report,
            "<4>MAVIK       :ret: (Ex=  1;Er=  0)\n"
            "<6>MAVIK       :- END   {Main}\n"
            "<3>Runtime error " +
                std::to_string(EIO) + " at screen write.\n");
}

}  // namespace
}  // namespace mavik
