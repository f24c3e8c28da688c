/*
 * Checks LoadCompiledFile on in-memory fakes: a test puts raw bytes under a file name, loads that
 * name into a program and compares the store's texts. A record is a two-byte length L, then a
 * length byte and the text it counts; records come in pairs, key then value. A load that returns
 * shows as -1 from ExitCodeOf, a fatal stop as 67. Good files are tried around the 512-byte read
 * block, and damaged ones must leave the store, the heap and the count of open files as they were.
 */
#include "config/compiled_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/store_access.h"
#include "store/block_list.h"
#include "tests/test_program.h"
#include "tests/test_texts.h"

namespace mavik {
namespace {

using Texts = std::vector<std::string>;

constexpr char kFatalLines[] =
    "Memory or I/O error. Possibly out of memory.\a\nProgram terminated\a\n";

// The 21-byte example: LOGFILE with the value C:\A.LOG.
const std::string kExample = std::string("\x08\x00\x07LOGFILE", 10) + std::string(
                                                                          "\x09\x00\x08"
                                                                          "C:\\A.LOG",
                                                                          11);

struct CompiledFileTest : ::testing::Test {
  void Load(const std::string& name) { LoadCompiledFile(t.program, ShortString(name)); }
  // The code the program ended with, or -1 when the load came back normally, so a test can tell a
  // stop from a return.
  int LoadCode(const std::string& name) {
    return ExitCodeOf([&] { Load(name); });
  }

  TestProgram t;
};

TEST_F(CompiledFileTest, TheExampleFile) {
  // The key record takes 2 + 1 + 7 = 10 bytes and the value record 2 + 1 + 8 = 11. L counts the
  // length byte too, so 7 characters give 8. The literals need their sizes spelled out because
  // they hold zero bytes, where a plain C string would end.
  ASSERT_EQ(kExample.size(), 21u);
  ASSERT_EQ(kExample, CompiledPair("LOGFILE", "C:\\A.LOG"));  // the builder agrees
  t.read_files.files["a.cf"] = kExample;
  Load("a.cf");
  EXPECT_EQ(Count(t.program.store), 2);
  EXPECT_EQ(StoreTexts(t.program), (Texts{"LOGFILE", "C:\\A.LOG"}));
  EXPECT_EQ(GetValue(t.program, "logfile", 1), "C:\\A.LOG");
  EXPECT_EQ(t.terminal.screen, "");
  EXPECT_EQ(t.read_files.OpenCount(), 0);
}

TEST_F(CompiledFileTest, RecordsGoBehindTheStoreAsTheyStand) {
  AppendStoreText(t.program, "ECHO");
  AppendStoreText(t.program, "first");
  // No upper-casing, no expansion at loading: the bytes as they are.
  t.read_files.files["a.cf"] = CompiledPair("WAIT", " x  %y% ") + CompiledPair("ECHO", "second");
  Load("a.cf");
  Load("a.cf");  // twice gives every entry twice
  EXPECT_EQ(StoreTexts(t.program), (Texts{"ECHO", "first", "WAIT", " x  %y% ", "ECHO", "second",
                                          "WAIT", " x  %y% ", "ECHO", "second"}));
  // One ECHO was there before, and the two loads bring one more each.
  EXPECT_EQ(CountKey(t.program, "echo"), 3);
}

TEST(CompiledFileTestCases, FilesAroundTheBlockSize) {
  // Pairs of key K and a value of k characters take k + 7 bytes.
  struct Case {
    // The sizes follow from the values: 249 + 7 = 256, and twice that is 512. Three pairs of 262
    // bytes and one of 238 make 1024.
    std::size_t size;
    std::vector<std::size_t> values;
  } cases[] = {
      {512, {249, 249}},
      {513, {250, 249}},
      {511, {248, 249}},
      {1024, {255, 255, 255, 231}},
      {1025, {255, 255, 255, 232}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TestProgram p;
    std::string file;
    Texts expected;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      // A different letter for each pair, so bytes taken from the wrong pair show up in the
      // comparison.
      std::string value(c.values[i], static_cast<char>('a' + i));
      file += CompiledPair("K", value);
      expected.push_back("K");
      expected.push_back(value);
    }
    ASSERT_EQ(file.size(), c.size);
    p.read_files.files["a.cf"] = file;
    LoadCompiledFile(p.program, "a.cf");
    EXPECT_EQ(StoreTexts(p.program), expected);
    // Division rounded up: 512 bytes must count as one block read and 513 as two, so a file ending
    // on a block edge counts no further read.
    EXPECT_EQ(p.read_files.block_reads, static_cast<int>((c.size + 511) / 512));
  }
}

TEST(CompiledFileTestCases, ABlockBoundaryAnywhereInARecord) {
  // The third pair starts at byte 269 + n: moving n puts the end of the
  // first block on every byte of it, its length fields and length bytes too.
  const std::string first(255, '1');
  // The third pair is 13 bytes long. With n = 230 it starts at 499 and ends exactly at the block
  // edge; with 243 it starts on the edge; with 244 the last byte of the second value already lies
  // in the next block.
  for (std::size_t n = 230; n <= 244; ++n) {
    SCOPED_TRACE(n);
    TestProgram p;
    std::string second(n, '2');
    p.read_files.files["a.cf"] =
        CompiledPair("A", first) + CompiledPair("B", second) + CompiledPair("CCCC", "xyz");
    LoadCompiledFile(p.program, "a.cf");
    EXPECT_EQ(StoreTexts(p.program), (Texts{"A", first, "B", second, "CCCC", "xyz"}));
  }
}

TEST_F(CompiledFileTest, LengthFieldIsLowByteFirst) {
  std::string value(255, 'v');
  std::string file = CompiledPair("K", value);
  // The key record is 02 00 01 4B, four bytes, so the value's record starts at offset 4. Its L is
  // 255 + 1 = 256, the smallest value that needs the high byte; with the bytes swapped it would
  // read as 1.
  ASSERT_EQ(file.substr(4, 3), std::string("\x00\x01\xFF", 3));  // 256
  t.read_files.files["a.cf"] = file;
  Load("a.cf");
  EXPECT_EQ(GetValue(t.program, "k", 1), ShortString(value));
}

TEST_F(CompiledFileTest, EmptyFileAddsNothingAndSaysNothing) {
  t.read_files.files["a.cf"] = "";
  EXPECT_EQ(LoadCode("a.cf"), -1);
  EXPECT_EQ(Count(t.program.store), 0);
  EXPECT_EQ(t.terminal.screen, "");
  EXPECT_EQ(t.terminal.report, "");
}

// The first test finds LOGFILE by asking for "logfile", so a lookup folds the name asked for but
// not the stored key. The loader stores keys as they stand, which leaves a lower-case one out of
// reach although both of its texts are in the store.
TEST_F(CompiledFileTest, ALowerCaseKeyIsNeverFound) {
  t.read_files.files["a.cf"] = CompiledPair("logfile", "C:\\A.LOG");
  Load("a.cf");
  EXPECT_EQ(Count(t.program.store), 2);
  EXPECT_EQ(CountKey(t.program, "logfile"), 0);
  EXPECT_EQ(CountKey(t.program, "LOGFILE"), 0);
  EXPECT_EQ(GetValue(t.program, "logfile", 1), "");
}

// Unlike a damaged file, a missing one is not named: the screen holds the two fatal lines and
// nothing else.
TEST_F(CompiledFileTest, AFileThatDoesNotOpenIsTheFatalStop) {
  EXPECT_EQ(LoadCode("missing.cf"), 67);
  EXPECT_EQ(t.terminal.screen, kFatalLines);
  EXPECT_EQ(Count(t.program.store), 0);
}

// A damaged file contributes nothing, not even its whole records before the
// damage; what the store held before the file stays.
TEST(CompiledFileTestCases, BrokenFilesStopWithTheirNameAndLoadNothingOfThem) {
  const std::string good = CompiledPair("ECHO", "kept");
  // Each tail follows a good pair. L must be the length byte plus one: 8 goes with 7, so 6 and 8
  // are both refused. The largest text has 255 characters, which makes 256 the largest L and 257
  // too long. In the last case L is 3 but the length byte says 5 instead of 2.
  struct Case {
    const char* what;
    std::string tail;
  } cases[] = {
      {"one byte of a length field", std::string("\x08", 1)},
      {"a length field without its record", std::string("\x08\x00", 2)},
      {"a record cut short", kExample.substr(0, 6)},
      {"a key without its value", kExample.substr(0, 10)},
      {"a value cut short", kExample.substr(0, 20)},
      {"L is 0", std::string("\x00\x00", 2) + CompiledRecord("V")},
      {"length byte below L", std::string("\x08\x00\x06LOGFILE", 10) + CompiledRecord("V")},
      {"length byte above L", std::string("\x08\x00\x08LOGFILE", 10) + CompiledRecord("V")},
      {"L beyond one text",
       std::string("\x01\x01\xFF", 3) + std::string(256, 'x') + CompiledRecord("V")},
      {"a broken value", CompiledRecord("K") + std::string("\x03\x00\x05xy", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram p;
    AppendStoreText(p.program, "LOGFILE");
    AppendStoreText(p.program, "a.log");
    // Measured after the two earlier texts went in, so the later comparison covers only what the
    // failed load took.
    const std::size_t free_before = p.heap.TotalFree();
    p.read_files.files["/etc/mavik/broken.cf"] = good + c.tail;
    int code = ExitCodeOf([&] { LoadCompiledFile(p.program, "/etc/mavik/broken.cf"); });
    EXPECT_EQ(code, 67);
    // Named on the screen ahead of the usual two lines.
    std::string screen = p.terminal.screen;
    // The fatal lines must close the screen. What stands before them is only searched for the file
    // name, which leaves the rest of that message free to change.
    std::size_t fatal = screen.find(kFatalLines);
    ASSERT_NE(fatal, std::string::npos) << screen;
    EXPECT_EQ(screen.substr(fatal), kFatalLines);
    EXPECT_NE(screen.substr(0, fatal).find("/etc/mavik/broken.cf"), std::string::npos) << screen;
    EXPECT_EQ(StoreTexts(p.program), (Texts{"LOGFILE", "a.log"}));
    // Equal totals mean that no node for the good pair in front of the damage is still held.
    EXPECT_EQ(p.heap.TotalFree(), free_before);
    EXPECT_EQ(p.read_files.OpenCount(), 0);
  }
}

// Each turn takes the largest free block less 8 bytes, until no block above 16 bytes is left. The
// file itself is sound, so only the store's need for memory can stop the load, and the file must
// still be closed on that way out.
TEST_F(CompiledFileTest, TooLittleMemoryIsTheFatalStop) {
  // Leave the heap less than a node needs.
  while (t.heap.LargestFree() > 16) ASSERT_NE(t.heap.Take(t.heap.LargestFree() - 8), nullptr);
  t.read_files.files["a.cf"] = kExample;
  EXPECT_EQ(LoadCode("a.cf"), 67);
  EXPECT_EQ(t.terminal.screen, kFatalLines);
  EXPECT_EQ(t.read_files.OpenCount(), 0);
}

}  // namespace
}  // namespace mavik
