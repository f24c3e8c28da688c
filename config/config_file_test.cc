/*
 * Checks ReadConfigFile on in-memory fakes: a test sets up file bytes, reads them by name and
 * looks at what came out. Entries are compared as the store's texts, key and value in turn.
 * Progress and closing rows land in terminal.screen, and appear only while the store has a "!"
 * key. The load line goes to the log file listed last, or to terminal.report when none is listed,
 * so tests that care about either first put "!" or LOGFILE entries into the store.
 */
#include "config/config_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "program/store_access.h"
#include "store/block_list.h"
#include "support/fields.h"
#include "tests/test_program.h"
#include "tests/test_texts.h"

namespace mavik {
namespace {

using Texts = std::vector<std::string>;

struct ConfigFileTest : ::testing::Test {
  void Read(const std::string& name) { ReadConfigFile(t.program, ShortString(name)); }
  void Store(const std::string& text) { AppendStoreText(t.program, ShortString(text)); }
  // The store pairs texts by position, so the key has to go in before its value. Callers give keys
  // in upper case, the form in which ReadConfigFile stores them.
  void Entry(const std::string& key, const std::string& value) {
    Store(key);
    Store(value);
  }

  TestProgram t;
};

TEST(ConfigFileTestCases, EntryLinesAndSkippedLines) {
  // What is left of a 300-character line: it is cut to 255, and "abcd=" uses up 5 of those.
  const std::string long_value(250, 'v');
  // The cut comes before the search for the equals sign. With the sign at 260 it is dropped and
  // the line is skipped as a comment, while at 255 it just fits. Only a sign in the very first
  // column skips a line; after a blank, the key merely shrinks to nothing and is stored empty.
  struct Case {
    const char* what;
    std::string line;
    Texts store;
  } cases[] = {
      {"empty line", "", {}},
      {"no equals sign", "just a comment", {}},
      {"equals sign first", "=value", {}},
      {"equals sign alone", "=", {}},
      {"blank, then equals sign: empty key", " =value", {"", "value"}},
      {"tab, then equals sign: empty key", "\t=value", {"", "value"}},
      {"nothing after the equals sign", "key=", {"KEY", ""}},
      {"value after the first equals sign, untouched", "A = B = C", {"A", " B = C"}},
      {"value keeps blanks and case", "k=  Mixed Case\t ", {"K", "  Mixed Case\t "}},
      {"key normalised and upper-cased", "  Wait\t=x", {"WAIT", "x"}},
      {"blanks and tabs inside a key shrink to one",
       " My  Key\t\tName \t= v",
       {"MY KEY NAME", " v"}},
      {"300 characters, equals sign at 5", "abcd=" + std::string(295, 'v'), {"ABCD", long_value}},
      {"300 characters, equals sign at 260",
       std::string(259, 'k') + "=" + std::string(40, 'v'),
       {}},
      {"255 characters, equals sign last",
       std::string(254, 'k') + "=",
       {std::string(254, 'K'), ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram p;
    p.read_files.files["t.cfg"] = c.line + "\r\n";
    ReadConfigFile(p.program, "t.cfg");
    EXPECT_EQ(StoreTexts(p.program), c.store);
  }
}

TEST(ConfigFileTestCases, LineEnds) {
  // A CR takes a directly following LF with it, but an LF takes nothing. So LF CR ends two lines,
  // and CR CR LF is one CR followed by one CR LF. The reader drops characters beyond 255 but goes
  // on to the line end, which is why the line after a 300-character one arrives whole.
  struct Case {
    const char* what;
    std::string bytes;
    Texts store;
  } cases[] = {
      {"CR", "a=1\rb=2\r", {"A", "1", "B", "2"}},
      {"CR LF", "a=1\r\nb=2\r\n", {"A", "1", "B", "2"}},
      {"LF only, written here", "a=1\nb=2\n", {"A", "1", "B", "2"}},
      {"last line without a line end", "a=1\r\nb=2", {"A", "1", "B", "2"}},
      {"LF CR is two line ends", "a=1\n\rb=2", {"A", "1", "B", "2"}},
      {"CR CR LF: an empty line between", "a=1\r\r\nb=2", {"A", "1", "B", "2"}},
      {"mixed in one file", "a=1\nb=2\r\nc=3\rd=4", {"A", "1", "B", "2", "C", "3", "D", "4"}},
      {"same key again, in file order", "w=1\nw=2\nw=1\n", {"W", "1", "W", "2", "W", "1"}},
      {"a long LF line does not swallow the next", std::string(300, 'x') + "\nb=2\n", {"B", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram p;
    p.read_files.files["t.cfg"] = c.bytes;
    ReadConfigFile(p.program, "t.cfg");
    EXPECT_EQ(StoreTexts(p.program), c.store);
  }
}

TEST(ConfigFileTestCases, CtrlZEndsTheFile) {
  // The literals are split after \x1A because a hex escape runs on over further hex digits, and a,
  // b and c would be taken into it. Inside a line, ReadLine returns what it has and leaves the
  // Ctrl-Z in place, so the next AtEnd still sees it and stops.
  struct Case {
    const char* what;
    std::string bytes;
    Texts store;
  } cases[] = {
      {"at the start of a line",
       "a=1\r\n\x1A"
       "b=2\r\n",
       {"A", "1"}},
      {"inside a line: what stands before it is the line",
       "a=1\r\nb=2\x1A"
       "c=3\r\nd=4",
       {"A", "1", "B", "2"}},
      {"first byte",
       "\x1A"
       "a=1",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram p;
    p.read_files.files["t.cfg"] = c.bytes;
    ReadConfigFile(p.program, "t.cfg");
    EXPECT_EQ(StoreTexts(p.program), c.store);
    // The file was read, so it is logged as loaded.
    EXPECT_EQ(TrimmedLogFields(p.terminal.report), Texts{"< load t.cfg"});
  }
}

// The lines add up to 7690 bytes, more than fifteen times the reader's 512-byte buffer, so entries
// must survive refills in mid-line. The two kinds of line end alternate to vary where the block
// edges fall.
TEST_F(ConfigFileTest, ALongFileIsReadPastItsFirstBlocks) {
  std::string bytes;
  Texts expected;
  for (int i = 0; i < 400; ++i) {
    std::string value = "value number " + std::to_string(i);
    bytes += "k=" + value + (i % 2 ? "\n" : "\r\n");
    expected.push_back("K");
    expected.push_back(value);
  }
  t.read_files.files["big.cfg"] = bytes;
  Read("big.cfg");
  EXPECT_EQ(StoreTexts(t.program), expected);
  EXPECT_EQ(t.read_files.OpenCount(), 0);
}

// A row of the screen: text padded with blanks to 79 characters (the rows
// here are all shorter).
std::string Row(std::string text) {
  // A longer text would lose its end here, whereas the program cuts rows at the front, so this
  // helper cannot stand in for long names.
  text.resize(79, ' ');
  return text;
}

// Zero-filled to width digits, written out by hand so that a fault in the
// field formatting cannot hide in the expectation.
std::string ZeroFilled(std::size_t n, std::size_t width) {
  std::string digits = std::to_string(n);
  // The sizes are unsigned, so without the test a number wider than the field would wrap to a huge
  // count: 1234 in width 3 must get no zeros.
  return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

// The progress row for one line, with the free memory a twin program shows
// at that point.
std::string ProgressRow(const std::string& name, int line, std::size_t free_bytes) {
  return Row("Loading:" + name + "(" + ZeroFilled(static_cast<std::size_t>(line), 3) + ") " +
             ZeroFilled(free_bytes, 6) + " bytes free") +
         "\r";
}

// The blanks wipe the last progress row before the closing text is written over it. That text is
// not padded, and 17 of its 79 columns are fixed words, so this holds for names of up to 62
// characters.
std::string ClosingRows(const std::string& name) {
  return std::string(79, ' ') + "\r" + "Cfg-file " + name + " loaded.\n";
}

TEST(ConfigFileTestCases, ProgressRowsCountSkippedLinesInEveryLineEnd) {
  for (const char* end : {"\r", "\r\n", "\n"}) {
    SCOPED_TRACE(testing::PrintToString(end));
    TestProgram p;
    std::string e = end;
    // Line 1 brings the first "!": no progress for itself. Lines 2 and 4 are
    // skipped but counted.
    p.read_files.files["C:\\UTIL\\SCHED.cfg"] =
        "!=on" + e + "; comment" + e + "wait=a" + e + e + "Echo=b" + e;
    ReadConfigFile(p.program, "C:\\UTIL\\SCHED.cfg");

    TestProgram twin;
    AppendStoreText(twin.program, "!");
    AppendStoreText(twin.program, "on");
    std::size_t free_at_line_3 = twin.heap.LargestFree();
    AppendStoreText(twin.program, "WAIT");
    AppendStoreText(twin.program, "a");
    std::size_t free_at_line_5 = twin.heap.LargestFree();

    EXPECT_EQ(p.terminal.screen, ProgressRow("C:\\UTIL\\SCHED.cfg", 3, free_at_line_3) +
                                     ProgressRow("C:\\UTIL\\SCHED.cfg", 5, free_at_line_5) +
                                     ClosingRows("C:\\UTIL\\SCHED.cfg"));
  }
}

TEST_F(ConfigFileTest, ProgressRowLayout) {
  // The row itself: no blank after "Loading:", zero-filled fields, exactly
  // 79 characters, then back to column 1.
  Entry("!", "");
  // Taken after the "!" entry and before the read, because the row is shown before the pair k=v
  // uses any memory.
  std::size_t free_bytes = t.heap.LargestFree();
  ASSERT_GE(free_bytes, 10000u);  // five digits: one zero in front
  ASSERT_LT(free_bytes, 100000u);
  t.read_files.files["a.cfg"] = "rem\r\nrem\r\rrem\nrem\nrem\nk=v\n";
  Read("a.cfg");
  std::string row = "Loading:a.cfg(007) 0" + std::to_string(free_bytes) + " bytes free";
  row += std::string(79 - row.size(), ' ');
  EXPECT_EQ(t.terminal.screen, row + "\r" + ClosingRows("a.cfg"));
}

TEST_F(ConfigFileTest, LineNumbersOfMoreDigitsWidenTheField) {
  Entry("!", "");
  std::string bytes;
  for (int i = 0; i < 1233; ++i) bytes += "\n";
  t.read_files.files["a.cfg"] = bytes + "k=v\n";
  Read("a.cfg");
  EXPECT_EQ(t.terminal.screen.substr(0, 20), "Loading:a.cfg(1234) ");
}

TEST_F(ConfigFileTest, LongNamesAreCutAtTheirFront) {
  Entry("!", "");
  // 5 + 90 + 9 = 104 characters, too long for either 79-column row even without the words around
  // it.
  std::string name = "/srv/" + std::string(90, 'd') + "/site.cfg";
  t.read_files.files[name] = "k=v\n";
  Read(name);
  std::string screen = t.terminal.screen;
  std::size_t first_row_end = screen.find('\r');
  ASSERT_EQ(first_row_end, 79u);
  EXPECT_EQ(screen.substr(0, 3), "...");
  EXPECT_NE(screen.find("/site.cfg(001) "), std::string::npos);
  // The closing text follows the last CR. Its front gives way to "...", so the end of the name and
  // " loaded." stay readable.
  std::string last = screen.substr(screen.rfind('\r') + 1);
  EXPECT_EQ(last.size(), 80u);  // 79 and the line end
  EXPECT_EQ(last.substr(0, 3), "...");
  EXPECT_EQ(last.substr(last.size() - 19), "d/site.cfg loaded.\n");
}

TEST_F(ConfigFileTest, NoProgressWithoutAnExclamationKey) {
  t.read_files.files["a.cfg"] = "k=v\nw=x\n";
  Read("a.cfg");
  EXPECT_EQ(t.terminal.screen, "");
  // An empty file with "!" on: no progress row, still the closing rows.
  Entry("!", "");
  // The screen is still empty after the first read, so the comparison below sees the second file's
  // output alone. The closing rows depend on the key, not on whether an entry was read.
  t.read_files.files["empty.cfg"] = "";
  Read("empty.cfg");
  EXPECT_EQ(t.terminal.screen, ClosingRows("empty.cfg"));
}

TEST_F(ConfigFileTest, OpenFailureWithLogFilesGoesToAllOfThem) {
  Entry("LOGFILE", "a.log");
  Entry("LOGFILE", "b.log");
  t.log_files.files["a.log"] = "";
  t.log_files.files["b.log"] = "";
  // Kept to show that a failed open adds nothing to the store.
  Texts before = StoreTexts(t.program);
  Read("gone.cfg");
  EXPECT_EQ(TrimmedLogFields(t.log_files.files["a.log"]), Texts{"? Open gone.cfg"});
  EXPECT_EQ(TrimmedLogFields(t.log_files.files["b.log"]), Texts{"? Open gone.cfg"});
  EXPECT_EQ(t.log_files.files.count("con"), 0u);
  EXPECT_EQ(t.terminal.report, "");
  EXPECT_EQ(t.terminal.screen, "");
  EXPECT_EQ(StoreTexts(t.program), before);
}

// With no LOGFILE entry the message goes to the log name "con", which this fake keeps among the
// log files and not in terminal.report. The report stays empty because the load line belongs to
// files that opened.
TEST_F(ConfigFileTest, OpenFailureWithoutLogFileGoesToTheConsole) {
  Entry("!", "");  // not even the closing rows for a file that did not open
  Read("gone.cfg");
  EXPECT_EQ(TrimmedLogFields(t.log_files.files["con"]), Texts{"+! Open gone.cfg"});
  EXPECT_EQ(t.terminal.report, "");  // no load line
  EXPECT_EQ(t.terminal.screen, "");
  EXPECT_EQ(StoreTexts(t.program).size(), 2u);
}

TEST(ConfigFileTestCases, LoadLineNamesTheBareLowerCasedFile) {
  // Everything up to the last slash or backslash goes. A colon is no separator, so "A:" stays, and
  // a name ending in a backslash leaves nothing after "< load".
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"C:\\CFG\\Extra.CFG", "< load extra.cfg"},
      {"A:EXTRA.CFG", "< load a:extra.cfg"},
      {"C:\\A\\B\\", "< load"},
      {"/etc/mavik/Nightly.cfg", "< load nightly.cfg"},
      {"Plain.Cfg", "< load plain.cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestProgram p;
    p.read_files.files[c.name] = "k=v\n";
    ReadConfigFile(p.program, ShortString(c.name));
    EXPECT_EQ(TrimmedLogFields(p.terminal.report), Texts{c.message});
  }
}

// The log file is looked up only after the last line is read. Before the read a.log was the last
// one listed; the file then adds b.log and c.log, so c.log alone gets the line.
TEST_F(ConfigFileTest, LoadLineGoesToTheLogFileListedLastAfterReading) {
  Entry("LOGFILE", "a.log");
  t.log_files.files["a.log"] = "";
  t.log_files.files["b.log"] = "";
  t.log_files.files["c.log"] = "";
  t.read_files.files["x.cfg"] = "logfile=b.log\nlogfile=c.log\n";
  Read("x.cfg");
  EXPECT_EQ(t.log_files.files["a.log"], "");
  EXPECT_EQ(t.log_files.files["b.log"], "");
  EXPECT_EQ(TrimmedLogFields(t.log_files.files["c.log"]), Texts{"< load x.cfg"});
  EXPECT_EQ(t.terminal.report, "");
}

// The first AtEnd is already true, so no line is read, yet the code after the loop still writes
// the load line.
TEST_F(ConfigFileTest, AnEmptyFileIsStillLogged) {
  t.read_files.files["empty.cfg"] = "";
  Read("empty.cfg");
  EXPECT_TRUE(StoreTexts(t.program).empty());
  EXPECT_EQ(TrimmedLogFields(t.terminal.report), Texts{"< load empty.cfg"});
  EXPECT_EQ(t.terminal.screen, "");
}

TEST_F(ConfigFileTest, AReadErrorIsAnIoErrorStop) {
  t.read_files.files["a.cfg"] = "k=v\n";
  // The open succeeds and the first block read fails, before any line is seen. The error number
  // becomes the exit code, and the 5 in the expected text is EIO as Linux numbers it.
  t.read_files.read_error = EIO;
  EXPECT_EQ(ExitCodeOf([&] { Read("a.cfg"); }), EIO);
  EXPECT_EQ(t.terminal.report, "Runtime error 5 at config file read.\n");
}

}  // namespace
}  // namespace mavik
