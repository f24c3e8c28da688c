// The screen, the report channel and the keyboard on a Windows console.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/program_end.h"
#include "platform/services.h"
#include "platform/terminal.h"
#include "platform/terminal_buffers.h"
#include "platform/wait_set.h"
#include "platform/win32.h"

namespace mavik {

namespace {

// Writes all of text with WriteFile, riding out short writes to a pipe.
int WriteAll(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    DWORD put = 0;
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &put, nullptr)) {
      return Win32Error(GetLastError());
    }
    if (put == 0) return Win32Error(ERROR_WRITE_FAULT);
    text.remove_prefix(put);
  }
  return 0;
}

// How often a wait looks into a pipe on standard input, which gives no
// handle to wait on: as often as the passes of the plain loop would.
constexpr DWORD kStreamLookMs = 100;

// The FILETIME of 1970-01-01 00:00 UTC, where the clock's instants start.
constexpr std::int64_t kTicksTo1970 = 116444736000000000LL;

// The system time in 100 ns ticks since 1601, as a FILETIME holds it.
std::int64_t NowTicks() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
                                   now.dwLowDateTime);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Keys that only change others give no key of their own, as on DOS.
bool IsModifier(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

// Bytes of standard input read by a thread of their own, for a pipe that
// cannot be looked into without reading (PeekNamedPipe unsupported, as for
// a Unix pipe under Wine). Shared, so that the thread may outlive the
// terminal while it waits in ReadFile.
struct InputReader {
  std::mutex lock;
  std::string bytes;
  bool ended = false;
};

std::shared_ptr<InputReader> StartInputReader(HANDLE input) {
  auto reader = std::make_shared<InputReader>();
  std::thread([reader, input] {
    char buffer[256];
    for (;;) {
      DWORD got = 0;
      bool read = ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0;
      std::lock_guard<std::mutex> hold(reader->lock);
      if (!read) {
        reader->ended = true;
        return;
      }
      reader->bytes.append(buffer, got);
    }
  }).detach();
  return reader;
}

class Win32Terminal final : public Terminal {
 public:
  Win32Terminal(ProgramEnd& end, std::unique_ptr<WaitSet> own_waits, WaitSet* waits)
      : end_(end),
        stop_event_(static_cast<HANDLE>(Win32StopEvent())),
        own_waits_(std::move(own_waits)),
        waits_(waits != nullptr ? *waits : *own_waits_) {
    screen_ = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    screen_is_console_ = screen_ != INVALID_HANDLE_VALUE;
    if (!screen_is_console_) screen_ = GetStdHandle(STD_ERROR_HANDLE);
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    keyboard_is_console_ = IsConsole(input_);
    if (!keyboard_is_console_) {
      input_is_pipe_ = GetFileType(input_) == FILE_TYPE_PIPE;
      if (input_ == nullptr || input_ == INVALID_HANDLE_VALUE) input_ended_ = true;
    }
    if (keyboard_is_console_) {
      waits_.SetSource(WaitSource::kKeyboard, {reinterpret_cast<std::intptr_t>(input_)});
    }
  }
  ~Win32Terminal() override {
    ReleaseKeyboard();
    if (screen_is_console_) CloseHandle(screen_);
    if (timer_ != nullptr) CloseHandle(timer_);
  }
  Win32Terminal(const Win32Terminal&) = delete;
  Win32Terminal& operator=(const Win32Terminal&) = delete;

  int WriteScreen(std::string_view text) override {
    if (!screen_is_console_) return WriteAll(screen_, text);
    while (!text.empty()) {
      DWORD put = 0;
      if (!WriteConsoleA(screen_, text.data(), static_cast<DWORD>(text.size()), &put, nullptr)) {
        return Win32Error(GetLastError());
      }
      if (put == 0) return Win32Error(ERROR_WRITE_FAULT);
      text.remove_prefix(put);
    }
    return 0;
  }
  int ScreenToColumnOne() override { return WriteScreen("\r"); }

  int WriteReport(std::string_view text) override { return report_.Add(text) ? FlushReport() : 0; }
  int WriteError(std::string_view text) override {
    return WriteAll(GetStdHandle(STD_ERROR_HANDLE), text);
  }
  int FlushReport() override {
    if (report_.text().empty()) return 0;
    int error = WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), report_.text());
    report_.Clear();
    return error;
  }

  bool KeyWaiting() override {
    Fill();
    return !keys_.empty();
  }
  int ReadKey() override {
    Fill();
    return keys_.Take();
  }

  void Pause(int ms) override {
    if (ms <= 0 || end_.StopRequested()) return;
    // The stop handler sets the event: a stop ends the pause at once, and
    // nothing spins meanwhile.
    if (stop_event_ != nullptr) {
      WaitForSingleObject(stop_event_, static_cast<DWORD>(ms));
    } else {
      Sleep(static_cast<DWORD>(ms));
    }
  }

  bool WaitForInput(int ms) override {
    Fill();
    if (!keys_.empty() || end_.StopRequested()) return true;
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(ms > 0 ? ms : 0);
    for (;;) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return false;
      DWORD left = static_cast<DWORD>(deadline - now);
      HANDLE handles[MAXIMUM_WAIT_OBJECTS];
      DWORD count = 0;
      if (stop_event_ != nullptr) handles[count++] = stop_event_;
      // A console's input handle is signalled while events wait in it; a
      // pipe's is not, so a pipe is looked at again every pass's pause.
      if (keyboard_is_console_) {
        handles[count++] = input_;
      } else if (!input_ended_ && left > kStreamLookMs) {
        left = kStreamLookMs;
      }
      // A change in a watched configuration folder ends the wait as a key
      // does: the pass after it looks at the watch.
      const DWORD watch_from = count;
      for (std::intptr_t object : waits_.Source(WaitSource::kConfigWatch)) {
        if (count < MAXIMUM_WAIT_OBJECTS) handles[count++] = reinterpret_cast<HANDLE>(object);
      }
      DWORD woke = WAIT_TIMEOUT;
      if (count == 0) {
        Sleep(left);
      } else if ((woke = WaitForMultipleObjects(count, handles, FALSE, left)) == WAIT_FAILED) {
        // Nothing to wait on after all: sleep the time out as a pause does.
        const ULONGLONG after = GetTickCount64();
        Pause(after < deadline ? static_cast<int>(deadline - after) : 0);
        return end_.StopRequested();
      }
      if (end_.StopRequested()) return true;
      if (woke >= WAIT_OBJECT_0 + watch_from && woke < WAIT_OBJECT_0 + count) return true;
      Fill();
      if (!keys_.empty()) return true;
    }
  }

  int PauseForKey(int ms) override {
    const ULONGLONG start = GetTickCount64();
    if (!WaitForInput(ms)) return 0;
    const ULONGLONG spent = GetTickCount64() - start;
    return spent < static_cast<ULONGLONG>(ms) ? ms - static_cast<int>(spent) : 1;
  }

  WakeReason WaitUntil(std::int64_t instant_ns) override {
    Fill();
    if (!keys_.empty() || end_.StopRequested()) return WakeReason::kInput;
    // An absolute waitable timer goes off when the system time reaches the
    // instant, however the time gets there: a clock set forward past it, a
    // resume. A clock set back is not noticed: the wait then ends after the
    // time it had been planned for, and the plan starts again.
    if (timer_ == nullptr) timer_ = CreateWaitableTimerA(nullptr, TRUE, nullptr);
    const std::int64_t ticks = instant_ns / 100 + kTicksTo1970;
    const std::int64_t left_ticks = ticks - NowTicks();
    if (left_ticks <= 0) return WakeReason::kTime;
    const std::int64_t planned_ms = (left_ticks + 9999) / 10000;
    if (timer_ != nullptr) {
      LARGE_INTEGER due{};
      due.QuadPart = ticks;  // positive: an absolute system time
      if (!SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
        CloseHandle(timer_);
        timer_ = nullptr;
      }
    }
    if (timer_ == nullptr) {
      return WaitForInput(static_cast<int>(planned_ms + 1)) ? WakeReason::kInput
                                                            : WakeReason::kTime;
    }
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(planned_ms) + 1;
    for (;;) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return WakeReason::kTime;
      DWORD left = static_cast<DWORD>(deadline - now);
      HANDLE handles[MAXIMUM_WAIT_OBJECTS];
      DWORD count = 0;
      handles[count++] = timer_;
      if (stop_event_ != nullptr) handles[count++] = stop_event_;
      if (keyboard_is_console_) {
        handles[count++] = input_;
      } else if (!input_ended_ && left > kStreamLookMs) {
        left = kStreamLookMs;
      }
      // The ends of commands side by side: one event for all of them.
      const DWORD children_from = count;
      for (std::intptr_t object : waits_.Source(WaitSource::kChildren)) {
        if (count < MAXIMUM_WAIT_OBJECTS) handles[count++] = reinterpret_cast<HANDLE>(object);
      }
      const DWORD woken = WaitForMultipleObjects(count, handles, FALSE, left);
      if (woken == WAIT_OBJECT_0) return WakeReason::kTime;
      if (woken >= WAIT_OBJECT_0 + children_from && woken < WAIT_OBJECT_0 + count) {
        return WakeReason::kChild;
      }
      if (woken == WAIT_FAILED) {
        return WaitForInput(static_cast<int>(left)) ? WakeReason::kInput : WakeReason::kTime;
      }
      if (end_.StopRequested()) return WakeReason::kInput;
      Fill();
      if (!keys_.empty()) return WakeReason::kInput;
    }
  }

  void TakeKeyboard() override {
    if (!keyboard_is_console_) return;
    // The mode is saved once, on the first take: a command that leaves the
    // console changed must not change what the end restores.
    if (!saved_valid_) {
      if (!GetConsoleMode(input_, &saved_mode_)) return;
      saved_valid_ = true;
    }
    // Keys one by one and unseen; Ctrl-C still goes to the control handler.
    DWORD raw = saved_mode_ & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    if (SetConsoleMode(input_, raw)) taken_ = true;
  }
  void ReleaseKeyboard() override {
    if (!taken_) return;
    SetConsoleMode(input_, saved_mode_);
    taken_ = false;
  }

 private:
  void Fill() {
    if (keyboard_is_console_) {
      FillFromConsole();
    } else if (!input_ended_) {
      FillFromStream();
    }
  }

  // Key-down events become keys; every other event is dropped on the way.
  void FillFromConsole() {
    for (;;) {
      INPUT_RECORD record;
      DWORD count = 0;
      if (!PeekConsoleInputA(input_, &record, 1, &count) || count == 0) return;
      if (!ReadConsoleInputA(input_, &record, 1, &count) || count == 0) return;
      if (record.EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      if (!key.bKeyDown || IsModifier(key.wVirtualKeyCode)) continue;
      WORD repeat = key.wRepeatCount == 0 ? 1 : key.wRepeatCount;
      for (WORD i = 0; i < repeat && keys_.size() < 256; ++i) {
        unsigned char c = static_cast<unsigned char>(key.uChar.AsciiChar);
        // Wine's console at a terminal gives a lone ESC as the key without
        // its character (Windows gives 27); it is the ESC key all the same.
        if (c == 0 && key.wVirtualKeyCode == VK_ESCAPE) c = 27;
        if (c != 0) {
          keys_.Push(c);
        } else {
          // A key without a character reads as 0 and its scan code, as on
          // DOS: F5 is 0, 63; cursor up 0, 72.
          keys_.Push(0);
          keys_.Push(key.wVirtualScanCode & 0xFF);
        }
      }
    }
  }

  // From a pipe or a file every byte is a key as it comes; the end of input
  // makes the keyboard quiet for good, rather than finding the same end on
  // every look.
  void FillFromStream() {
    if (reader_ != nullptr) {
      std::lock_guard<std::mutex> hold(reader_->lock);
      for (unsigned char c : reader_->bytes) keys_.Push(c);
      reader_->bytes.clear();
      input_ended_ = reader_->ended;
      return;
    }
    for (;;) {
      DWORD available = 0;
      if (input_is_pipe_) {
        if (!PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr)) {
          if (GetLastError() == ERROR_BROKEN_PIPE) {
            input_ended_ = true;  // the writer has gone
          } else {
            reader_ = StartInputReader(input_);
          }
          return;
        }
        if (available == 0) return;
      }
      char buffer[256];
      DWORD want = input_is_pipe_ && available < sizeof buffer ? available : sizeof buffer;
      DWORD got = 0;
      if (!ReadFile(input_, buffer, want, &got, nullptr) || got == 0) {
        input_ended_ = true;
        return;
      }
      for (DWORD i = 0; i < got; ++i) keys_.Push(static_cast<unsigned char>(buffer[i]));
      if (got < sizeof buffer) return;
    }
  }

  ProgramEnd& end_;
  HANDLE stop_event_ = nullptr;
  HANDLE screen_ = INVALID_HANDLE_VALUE;
  bool screen_is_console_ = false;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  bool keyboard_is_console_ = false;
  bool input_is_pipe_ = false;
  bool input_ended_ = false;
  bool saved_valid_ = false;
  bool taken_ = false;
  DWORD saved_mode_ = 0;
  std::shared_ptr<InputReader> reader_;  // only for a pipe without peeking
  HANDLE timer_ = nullptr;               // the wall-clock timer of WaitUntil
  ReportBuffer report_;
  KeyQueue keys_;
  std::unique_ptr<WaitSet> own_waits_;  // when none was handed in
  WaitSet& waits_;                      // what the watch handed in
};

}  // namespace

std::unique_ptr<Terminal> MakeNativeTerminal(ProgramEnd& end, WaitSet& waits) {
  return std::make_unique<Win32Terminal>(end, nullptr, &waits);
}

std::unique_ptr<Terminal> MakeNativeTerminal(ProgramEnd& end) {
  return std::make_unique<Win32Terminal>(end, MakeNativeWaitSet(end), nullptr);
}

}  // namespace mavik
