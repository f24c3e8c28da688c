// The Win32 log files with real files and devices, written through the real
// log writer. Pauses, clock and screen are the fakes', so the 25 refused
// attempts before a creation cost no real time.

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "logging/log_writer.h"
#include "platform/clock_fake.h"
#include "platform/environment_fake.h"
#include "platform/heap_arena.h"
#include "platform/program_end_fake.h"
#include "platform/program_runner_fake.h"
#include "platform/read_files_fake.h"
#include "platform/services.h"
#include "platform/terminal_fake.h"
#include "program/program.h"
#include "tests/e2e/harness_win32.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

// TestProgram with the real log files in place of the fake ones, and the
// line end of the Win32 platform.
struct RealFilesProgram : TestProgram {
  RealFilesProgram() {
    platform.line_end = "\r\n";
    StartLogWriter(program);
  }

  // Under the fake's name, which it hides: the tests reach the real files.
  LogFiles* log_files = &Use(MakeNativeLogFiles());
};

// Another writer's handle on the file, in the share mode of a log writer.
HANDLE HoldFile(const std::string& path, DWORD disposition = OPEN_EXISTING) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(handle, INVALID_HANDLE_VALUE) << path << ": " << GetLastError();
  return handle;
}

void WriteTo(HANDLE handle, const std::string& bytes) {
  DWORD put = 0;
  EXPECT_TRUE(WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
}

// True when nobody holds the file: a handle that shares nothing opens.
bool Free(const std::string& path) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

class LogFilesWin32Test : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir.PathOf(name); }
  void Log(const ShortString& message, const std::string& name) {
    WriteLog(p.program, message, ShortString(name));
  }
  std::string Line(const std::string& message) {
    std::string field = message + std::string(message.size() < 20 ? 20 - message.size() : 0, ' ');
    return "MAVIK       :" + field +
           " at  5-JAN-2027, 03:04:05.06 (MaxAvail=" + std::to_string(p.heap.LargestFree()) +
           ")\r\n";
  }

  e2e::Win32TempDir dir;
  RealFilesProgram p;
};

TEST_F(LogFilesWin32Test, ExistingFileGetsOneLineAtItsEndAfterOneAttempt) {
  dir.Write("x.log", "earlier\r\n");
  Log("hello", Path("x.log"));
  EXPECT_TRUE(p.terminal.pauses.empty());
  EXPECT_EQ(dir.Read("x.log"), "earlier\r\n" + Line("hello"));
  EXPECT_TRUE(Free(Path("x.log")));
}

TEST_F(LogFilesWin32Test, OpenFileRefusesASecondWriterButNotAReader) {
  dir.Write("x.log", "");
  int handle = p.log_files->OpenAppend(Path("x.log"));
  ASSERT_GE(handle, 0);
  EXPECT_EQ(p.log_files->OpenAppend(Path("x.log")), -EAGAIN);  // the sharing violation
  HANDLE reader =
      CreateFileA(Path("x.log").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  EXPECT_EQ(p.log_files->Close(handle), 0);
  int again = p.log_files->OpenAppend(Path("x.log"));
  EXPECT_GE(again, 0);
  p.log_files->Close(again);
}

// Another writer holds the file; the retry loop waits until it lets go.
TEST_F(LogFilesWin32Test, HeldFileIsRetriedUntilItsHolderClosesIt) {
  dir.Write("x.log", "theirs\r\n");
  HANDLE held = HoldFile(Path("x.log"));
  p.terminal.on_pause = [&] {
    if (p.terminal.pauses.size() == 3) CloseHandle(held);
  };
  Log("hello", Path("x.log"));
  EXPECT_EQ(p.terminal.pauses.size(), 3u);
  std::string text = dir.Read("x.log");
  EXPECT_EQ(e2e::LogMessages(text),
            (std::vector<std::string>{"theirs", "MAVIK       :hello               "}));
  EXPECT_TRUE(e2e::AllLinesEndInCrLf(text));
  EXPECT_TRUE(p.terminal.screen.empty());
  EXPECT_TRUE(Free(Path("x.log")));
}

TEST_F(LogFilesWin32Test, MissingFileIsCreatedWithTheHeaderInCrLf) {
  Log("first", Path("new.log"));
  EXPECT_EQ(p.terminal.pauses.size(), 25u);
  std::string text = dir.Read("new.log");
  std::vector<std::string> lines = e2e::LogMessages(text);
  ASSERT_EQ(lines.size(), 3u) << text;
  EXPECT_EQ(lines[0].rfind("Created at  5-JAN-2027, 03:04:", 0), 0u) << text;
  EXPECT_EQ(lines[0].substr(lines[0].size() - 27), " by LOGGER (external proc.)") << text;
  EXPECT_EQ(lines[1], std::string(62, '-'));
  EXPECT_EQ(lines[2], "MAVIK       :first               ");
  EXPECT_TRUE(e2e::AllLinesEndInCrLf(text));
  EXPECT_TRUE(Free(Path("new.log")));
}

// The file appears, made and held by another writer, while we wait for it:
// it is appended to once they let go, never replaced, and gets no header.
TEST_F(LogFilesWin32Test, FileCreatedByAnotherWriterMeanwhileIsAppendedTo) {
  HANDLE theirs = INVALID_HANDLE_VALUE;
  p.terminal.on_pause = [&] {
    if (p.terminal.pauses.size() == 25) {
      theirs = HoldFile(Path("x.log"), CREATE_NEW);
      WriteTo(theirs, "theirs\r\n");
    }
    if (p.terminal.pauses.size() == 27) CloseHandle(theirs);
  };
  Log("mine", Path("x.log"));
  EXPECT_EQ(p.terminal.pauses.size(), 27u);
  std::string text = dir.Read("x.log");
  EXPECT_EQ(e2e::LogMessages(text),
            (std::vector<std::string>{"theirs", "MAVIK       :mine                "}));
  EXPECT_TRUE(e2e::AllLinesEndInCrLf(text));
  EXPECT_TRUE(p.terminal.screen.empty());
}

TEST_F(LogFilesWin32Test, EndOfFileMarkIsCutOnDisk) {
  dir.Write("x.log", std::string("old\r\n\x1A") + "junk after the mark");
  Log("new", Path("x.log"));
  EXPECT_EQ(dir.Read("x.log"), "old\r\n" + Line("new"));
}

TEST_F(LogFilesWin32Test, NulInAnyCaseTakesTheLineAtOnce) {
  for (const char* name : {"nul", "NUL:", "Nul"}) {
    SCOPED_TRACE(name);
    int handle = p.log_files->OpenAppend(name);
    ASSERT_GE(handle, 0);
    EXPECT_TRUE(p.log_files->IsDevice(handle));
    EXPECT_EQ(p.log_files->Close(handle), 0);
    Log("gone", name);
  }
  EXPECT_TRUE(p.terminal.pauses.empty());
  EXPECT_TRUE(p.terminal.screen.empty());
  EXPECT_EQ(p.log_files->Create("nul"), -ENODEV);  // never made into a file
}

// Without a console, con is standard error: the line, and no header.
TEST_F(LogFilesWin32Test, ConWithoutAConsoleIsStandardError) {
  HANDLE console = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (console != INVALID_HANDLE_VALUE) {
    CloseHandle(console);
    GTEST_SKIP() << "runs in a console: con is the console itself";
  }
  HANDLE err = CreateFileA(Path("stderr.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(err, INVALID_HANDLE_VALUE);
  HANDLE old = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_ERROR_HANDLE, err);
  Log("to the console", "CON:");
  SetStdHandle(STD_ERROR_HANDLE, old);
  CloseHandle(err);
  EXPECT_EQ(dir.Read("stderr.txt"), Line("to the console"));
  EXPECT_TRUE(p.terminal.pauses.empty());
}

}  // namespace
}  // namespace mavik
