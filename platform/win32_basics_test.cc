// The smaller Win32 services on the real system: files read from disk, and
// the keyboard and report channel on pipes.

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/program_end_fake.h"
#include "platform/services.h"
#include "platform/win32.h"
#include "tests/e2e/harness_win32.h"

namespace mavik {
namespace {

TEST(ReadFilesWin32Test, ReadsAFileInBlocksToItsEnd) {
  e2e::Win32TempDir dir;
  std::string content(1300, 'x');
  dir.Write("c.cf", content);
  FakeProgramEnd end;
  std::unique_ptr<ReadFiles> files = MakeNativeReadFiles(end);
  int handle = files->OpenRead(dir.PathOf("c.cf"));
  ASSERT_GE(handle, 0);
  std::string got;
  char block[512];
  while (!files->AtEnd(handle)) {
    long n = files->Read(handle, block, sizeof block);
    ASSERT_GT(n, 0);
    got.append(block, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, content);
  EXPECT_EQ(files->Read(handle, block, sizeof block), 0);
  EXPECT_EQ(files->Close(handle), 0);
  EXPECT_EQ(files->OpenRead(dir.PathOf("missing.cfg")), -ENOENT);
  EXPECT_LT(files->OpenRead(dir.path()), 0);  // a folder is no file
}

// A folder is told as one, a device apart from a file; files here have no
// owner and mode to judge, and no one runs as root.
TEST(ReadFilesWin32Test, WhatOpenedIsToldAndNothingIsJudgedByOwner) {
  e2e::Win32TempDir dir;
  dir.Write("c.cfg", "echo=x\r\n");
  FakeProgramEnd end;
  std::unique_ptr<ReadFiles> files = MakeNativeReadFiles(end);
  EXPECT_EQ(files->OpenRead(dir.path()), -EISDIR);
  EXPECT_FALSE(files->RunsAsRoot());
  struct Case {
    std::string name;
    FileFacts::Kind kind;
  } cases[] = {{dir.PathOf("c.cfg"), FileFacts::Kind::kRegular}, {"NUL", FileFacts::Kind::kDevice}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int handle = files->OpenRead(c.name);
    ASSERT_GE(handle, 0) << -handle;
    FileFacts facts;
    ASSERT_EQ(files->Describe(handle, facts), 0);
    EXPECT_EQ(facts.kind, c.kind);
    EXPECT_FALSE(facts.has_owner);
    EXPECT_EQ(files->Close(handle), 0);
  }
}

// A log writer holds its file open; a configuration that names it still reads.
TEST(ReadFilesWin32Test, FileHeldByALogWriterCanStillBeRead) {
  e2e::Win32TempDir dir;
  dir.Write("shared.txt", "abc");
  std::unique_ptr<LogFiles> logs = MakeNativeLogFiles();
  int log = logs->OpenAppend(dir.PathOf("shared.txt"));
  ASSERT_GE(log, 0);
  FakeProgramEnd end;
  std::unique_ptr<ReadFiles> files = MakeNativeReadFiles(end);
  int handle = files->OpenRead(dir.PathOf("shared.txt"));
  EXPECT_GE(handle, 0);
  files->Close(handle);
  logs->Close(log);
}

// Standard input, output and error swapped for pipes while one terminal is
// made and used.
class PipedTerminal : public ::testing::Test {
 protected:
  PipedTerminal() {
    SECURITY_ATTRIBUTES plain{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    EXPECT_TRUE(CreatePipe(&in_read_, &in_write_, &plain, 0));
    EXPECT_TRUE(CreatePipe(&out_read_, &out_write_, &plain, 0));
    old_in_ = GetStdHandle(STD_INPUT_HANDLE);
    old_out_ = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, in_read_);
    SetStdHandle(STD_OUTPUT_HANDLE, out_write_);
    terminal_ = MakeNativeTerminal(end_);
  }
  ~PipedTerminal() override {
    terminal_.reset();
    SetStdHandle(STD_INPUT_HANDLE, old_in_);
    SetStdHandle(STD_OUTPUT_HANDLE, old_out_);
    for (HANDLE h : {in_read_, in_write_, out_read_, out_write_}) {
      if (h != nullptr) CloseHandle(h);
    }
  }

  void Type(const std::string& keys) {
    DWORD put = 0;
    WriteFile(in_write_, keys.data(), static_cast<DWORD>(keys.size()), &put, nullptr);
  }
  void CloseInput() {
    CloseHandle(in_write_);
    in_write_ = nullptr;
  }
  // What standard output holds now, without waiting for more.
  std::string Output() {
    std::string got;
    DWORD available = 0;
    while (PeekNamedPipe(out_read_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      char buffer[256];
      DWORD n = 0;
      if (!ReadFile(out_read_, buffer, sizeof buffer < available ? sizeof buffer : available, &n,
                    nullptr)) {
        break;
      }
      got.append(buffer, n);
    }
    return got;
  }
  std::vector<int> Keys() {
    std::vector<int> keys;
    while (terminal_->KeyWaiting()) keys.push_back(terminal_->ReadKey());
    return keys;
  }

  HANDLE in_read_ = nullptr, in_write_ = nullptr, out_read_ = nullptr, out_write_ = nullptr;
  HANDLE old_in_ = nullptr, old_out_ = nullptr;
  FakeProgramEnd end_;
  std::unique_ptr<Terminal> terminal_;
};

TEST_F(PipedTerminal, BytesFromAPipeAreKeysAndItsEndIsQuiet) {
  EXPECT_TRUE(Keys().empty());  // nothing there: no waiting either
  Type(
      "?\x1b"
      "a");
  EXPECT_EQ(Keys(), (std::vector<int>{'?', 27, 'a'}));
  Type(std::string("\0\x3f", 2));
  EXPECT_EQ(Keys(), (std::vector<int>{0, 63}));
  Type("z");
  CloseInput();
  EXPECT_EQ(Keys(), (std::vector<int>{'z'}));
  EXPECT_FALSE(terminal_->KeyWaiting());
  EXPECT_FALSE(terminal_->KeyWaiting());
}

// The sleep between windows ends at a moment of the clock's own instants,
// never before it; a moment that has passed ends it at once, and a key ends
// it for the logic.
TEST_F(PipedTerminal, WaitUntilEndsAtTheClocksInstant) {
  std::unique_ptr<Clock> clock = MakeNativeClock();
  for (std::int64_t ahead_ns : {30000000LL, 200000LL, -5000000000LL}) {
    SCOPED_TRACE(ahead_ns);
    const std::int64_t at = clock->Time().instant_ns + ahead_ns;
    EXPECT_EQ(terminal_->WaitUntil(at), WakeReason::kTime);
    EXPECT_GE(clock->Time().instant_ns, at);
  }
  Type("k");
  EXPECT_EQ(terminal_->WaitUntil(clock->Time().instant_ns + 600000000000LL), WakeReason::kInput);
  EXPECT_EQ(Keys(), (std::vector<int>{'k'}));
}

TEST_F(PipedTerminal, ReportChannelIsWrittenOutAtEveryLineEnd) {
  EXPECT_EQ(terminal_->WriteReport("Mavik"), 0);
  EXPECT_EQ(Output(), "");
  EXPECT_EQ(terminal_->WriteReport(": done\r\n"), 0);
  EXPECT_EQ(Output(), "Mavik: done\r\n");
  EXPECT_EQ(terminal_->WriteReport("rest"), 0);
  EXPECT_EQ(terminal_->FlushReport(), 0);
  EXPECT_EQ(Output(), "rest");
}

// A reader that has gone is the I/O error of the write, with Windows's own
// number (ERROR_NO_DATA or ERROR_BROKEN_PIPE), not a silent loss.
TEST_F(PipedTerminal, ReportToAPipeWithoutReaderFailsWithItsError) {
  CloseHandle(out_read_);
  out_read_ = nullptr;
  int error = terminal_->WriteReport("line\r\n");
  EXPECT_TRUE(error == -ERROR_NO_DATA || error == -ERROR_BROKEN_PIPE) << error;
}

INPUT_RECORD KeyEvent(bool down, WORD virtual_key, WORD scan, char c) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  record.Event.KeyEvent.wVirtualScanCode = scan;
  record.Event.KeyEvent.uChar.AsciiChar = c;
  return record;
}

// Key events put into the console's own input: characters as they are,
// keys without one as 0 and their scan code (but ESC, which Wine's console
// at a terminal gives without its character, is ESC), everything else
// dropped; the console's mode is the waiter's while taken and the old one
// afterwards.
// Needs a console (Wine gives one in a terminal; .ci/run runs this so).
TEST(ConsoleKeyboardWin32Test, KeysAtTheConsoleReadAsOnDos) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD before = 0;
  if (!GetConsoleMode(input, &before)) GTEST_SKIP() << "standard input is no console";
  FakeProgramEnd end;
  std::unique_ptr<Terminal> terminal = MakeNativeTerminal(end);
  FlushConsoleInputBuffer(input);
  terminal->TakeKeyboard();
  DWORD taken = 0;
  ASSERT_TRUE(GetConsoleMode(input, &taken));
  EXPECT_EQ(taken & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u);
  EXPECT_EQ(taken & ENABLE_PROCESSED_INPUT, before & ENABLE_PROCESSED_INPUT);  // Ctrl-C kept

  INPUT_RECORD focus{};
  focus.EventType = FOCUS_EVENT;
  INPUT_RECORD records[] = {
      KeyEvent(true, '?', 53, '?'),    KeyEvent(false, '?', 53, '?'),
      KeyEvent(true, VK_SHIFT, 42, 0), focus,
      KeyEvent(true, VK_F5, 63, 0),    KeyEvent(true, VK_UP, 72, 0),
      KeyEvent(false, VK_UP, 72, 0),   KeyEvent(true, VK_ESCAPE, 1, 27),
      KeyEvent(true, VK_ESCAPE, 1, 0),
  };
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputA(input, records, sizeof records / sizeof records[0], &written));
  // The console hands the events on in its own time: wait for all seven
  // keys (a generous ten seconds at most) rather than take only what has
  // come so far.
  std::vector<int> keys;
  for (int i = 0; i < 1000 && keys.size() < 7; ++i) {
    while (terminal->KeyWaiting()) keys.push_back(terminal->ReadKey());
    if (keys.size() < 7) Sleep(10);
  }
  EXPECT_EQ(keys, (std::vector<int>{'?', 0, 63, 0, 72, 27, 27}));
  EXPECT_FALSE(terminal->KeyWaiting());

  terminal->ReleaseKeyboard();
  DWORD after = 0;
  ASSERT_TRUE(GetConsoleMode(input, &after));
  EXPECT_EQ(after, before);
}

TEST(ErrorWin32Test, TheFailuresTheLogicTellsApartAreErrnoTheRestWindowsCodes) {
  EXPECT_EQ(Win32Error(ERROR_FILE_NOT_FOUND), -ENOENT);
  EXPECT_EQ(Win32Error(ERROR_PATH_NOT_FOUND), -ENOENT);
  EXPECT_EQ(Win32Error(ERROR_SHARING_VIOLATION), -EAGAIN);
  EXPECT_EQ(Win32Error(ERROR_FILE_EXISTS), -EEXIST);
  EXPECT_EQ(Win32Error(ERROR_DISK_FULL), -112);
  EXPECT_EQ(Win32Error(ERROR_HANDLE_DISK_FULL), -39);
  EXPECT_EQ(Win32Error(ERROR_NO_DATA), -232);
  EXPECT_LT(Win32Error(ERROR_SUCCESS), 0);
}

}  // namespace
}  // namespace mavik
