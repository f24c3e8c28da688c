/*
 * Drives ByteFile through TestProgram's fake read files: block-wise reading, the end of a file,
 * failed opens, closing, misuse and a read error. The fixture tests share one TestProgram per
 * test, while the two table-driven ones build a new one for each size or case. A test that expects
 * a stop runs the call inside ExitCodeOf and then looks at the exit code and what reached the fake
 * terminal.
 */
#include "config/byte_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "program/exit_path.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

// n bytes that differ from their neighbours, so a byte out of place shows.
std::string Pattern(std::size_t n) {
  std::string bytes(n, '\0');
  // The values repeat every 251 bytes, which does not divide 512: byte 0 is 3 but byte 512 is 73,
  // so a block handed out twice shows too.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 251);
  return bytes;
}

// Global because the exit procedure is handed only the Program; it must be set back to 0 before
// each count.
int exit_procedure_runs = 0;
void CountingExitProcedure(Program&) { ++exit_procedure_runs; }

struct ByteFileTest : ::testing::Test {
  ByteFileTest() { exit_procedure_runs = 0; }

  // A ByteFile open on the fake file name.
  void Open(ByteFile& file, const std::string& name) {
    file.Assign(ShortString(name));
    // Starts at a value no successful open gives, so the check below proves that OpenRead wrote
    // the 0. The ASSERT leaves only this helper; the calling test goes on.
    std::uint16_t result = 99;
    file.OpenRead(result);
    ASSERT_EQ(result, 0);
  }

  TestProgram t;
};

TEST(ByteFileTestCases, HandsOutEveryByteAndAsksOncePerBlock) {
  // The sizes lie on both sides of the block limits, where pos_ falls back to 0 and the next block
  // is due.
  for (std::size_t size : {1u, 2u, 511u, 512u, 513u, 1024u, 1025u, 1600u}) {
    SCOPED_TRACE(size);
    TestProgram p;
    p.read_files.files["f"] = Pattern(size);
    ByteFile file(p.program);
    file.Assign("f");
    std::uint16_t result = 99;
    file.OpenRead(result);
    ASSERT_EQ(result, 0);
    std::string got;
    while (!file.AtEnd()) {
      // ReadByte past the end gives 0 without a stop, so without this bound a broken AtEnd would
      // loop forever.
      ASSERT_LT(got.size(), size) << "AtEnd never came";
      std::uint8_t byte = 0;
      file.ReadByte(byte);
      got.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(got, p.read_files.files["f"]);
    // Rounded up to whole blocks: 512 bytes take 1 read, 513 take 2 and 1600 take 4. AtEnd must
    // not cause an extra, empty read.
    EXPECT_EQ(p.read_files.block_reads, static_cast<int>((size + 511) / 512));
    file.Close();
    EXPECT_EQ(p.read_files.OpenCount(), 0);
  }
}

TEST_F(ByteFileTest, AtEndOnlyAfterTheLastByteOfAFullBlock) {
  t.read_files.files["f"] = Pattern(512);
  ByteFile file(t.program);
  Open(file, "f");
  EXPECT_FALSE(file.AtEnd());
  std::uint8_t byte = 0;
  // After 511 reads pos_ is 512, not 0, so AtEnd answers from the buffer without asking the
  // platform.
  for (int i = 0; i < 511; ++i) file.ReadByte(byte);
  // The block is read in full and the file is at its end, but one byte is
  // still in the buffer.
  EXPECT_FALSE(file.AtEnd());
  file.ReadByte(byte);
  EXPECT_EQ(byte, static_cast<std::uint8_t>(t.read_files.files["f"][511]));
  EXPECT_TRUE(file.AtEnd());
  EXPECT_EQ(t.read_files.block_reads, 1);
}

TEST_F(ByteFileTest, EmptyFileIsAtEndAtOnce) {
  t.read_files.files["empty"] = "";
  ByteFile file(t.program);
  Open(file, "empty");
  EXPECT_TRUE(file.AtEnd());
  file.Close();
  file.Done();
  EXPECT_EQ(t.read_files.OpenCount(), 0);
}

TEST_F(ByteFileTest, FailedOpenGivesTheErrorAndStillCountsAsOpen) {
  ByteFile file(t.program);
  file.Assign("missing");
  std::uint16_t result = 0;
  file.OpenRead(result);
  // The state is open but there is no handle, so Close has nothing to give back and returns
  // without a stop.
  EXPECT_EQ(result, ENOENT);
  // Open in the state's sense: Close is allowed and Assign is not.
  EXPECT_EQ(ExitCodeOf([&] { file.Close(); }), -1);
  EXPECT_EQ(t.terminal.screen, "");
}

TEST_F(ByteFileTest, NamesLongerThan79CharactersAreKeptWhole) {
  std::string name = "/srv/" + std::string(100, 'n') + "/a.cf";
  t.read_files.files[name] = "x";
  // A decoy at the first 79 of the name's 110 characters: a cut name would open it and read 'w'
  // instead of 'x'.
  t.read_files.files[name.substr(0, 79)] = "wrong file";
  ByteFile file(t.program);
  Open(file, name);
  std::uint8_t byte = 0;
  file.ReadByte(byte);
  EXPECT_EQ(byte, 'x');
  EXPECT_EQ(t.read_files.opened.back(), name);
}

TEST_F(ByteFileTest, DoneAndTheDestructorCloseWhatIsOpen) {
  t.read_files.files["f"] = "abc";
  {
    ByteFile file(t.program);
    Open(file, "f");
    file.Done();
    EXPECT_EQ(t.read_files.OpenCount(), 0);
    file.Done();  // closed already: nothing to do, no stop
  }
  {
    // Neither Close nor Done is called here, so only the destructor can bring OpenCount back to 0.
    ByteFile file(t.program);
    Open(file, "f");
  }
  EXPECT_EQ(t.read_files.OpenCount(), 0);
  EXPECT_EQ(t.terminal.screen, "");
}

TEST(ByteFileTestCases, OperationsInTheWrongStateStopTheProgram) {
  struct Case {
    const char* what;
    void (*misuse)(ByteFile&);
    const char* line;
  } cases[] = {
      {"Assign while open",
       [](ByteFile& f) {
         std::uint16_t r;
         f.OpenRead(r);
         f.Assign("f");
       },
       "*** File not close for assign. ***"},
      {"OpenRead while open",
       [](ByteFile& f) {
         std::uint16_t r;
         f.OpenRead(r);
         f.OpenRead(r);
       },
       "*** File not assign for open. ***"},
      {"ReadByte before any open",
       [](ByteFile& f) {
         std::uint8_t b;
         f.ReadByte(b);
       },
       "*** File not open for reading. ***"},
      {"ReadByte after Close",
       [](ByteFile& f) {
         std::uint16_t r;
         f.OpenRead(r);
         f.Close();
         std::uint8_t b;
         f.ReadByte(b);
       },
       "*** File not open for reading. ***"},
      {"Close while closed", [](ByteFile& f) { f.Close(); }, "*** File not open for close. ***"},
      {"Close twice",
       [](ByteFile& f) {
         std::uint16_t r;
         f.OpenRead(r);
         f.Close();
         f.Close();
       },
       "*** File not open for close. ***"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram p;
    // The count would otherwise carry over from the case before.
    exit_procedure_runs = 0;
    p.read_files.files["f"] = "abc";
    InstallExitProcedure(p.program, CountingExitProcedure);
    int code = ExitCodeOf([&] {
      // The file lives inside the lambda so that its destructor has run before OpenCount is
      // checked; StateStop itself does not close the handle.
      ByteFile file(p.program);
      file.Assign("f");
      c.misuse(file);
    });
    EXPECT_EQ(code, 255);
    EXPECT_EQ(p.terminal.screen, std::string("\a\a\nERROR: (in internal program unit):\n") +
                                     c.line + "\nFatal error - program terminated!\n");
    EXPECT_EQ(exit_procedure_runs, 1);
    EXPECT_EQ(p.end.terminations, 1);
    EXPECT_EQ(p.read_files.OpenCount(), 0);
  }
}

TEST_F(ByteFileTest, AReadErrorIsAnIoErrorStop) {
  t.read_files.files["f"] = "abc";
  ByteFile file(t.program);
  Open(file, "f");
  // Set only after the open has succeeded, so that the failure comes from the block read in
  // ReadByte.
  t.read_files.read_error = EIO;
  std::uint8_t byte = 0;
  EXPECT_EQ(ExitCodeOf([&] { file.ReadByte(byte); }), EIO);
  EXPECT_EQ(t.terminal.report, "Runtime error 5 at compiled file read.\n");
}

}  // namespace
}  // namespace mavik
