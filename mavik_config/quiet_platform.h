#ifndef MAVIK_MAVIK_CONFIG_QUIET_PLATFORM_H_
#define MAVIK_MAVIK_CONFIG_QUIET_PLATFORM_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "patterns/civil_moment.h"
#include "platform/heap_arena.h"
#include "platform/platform.h"
#include "platform/services.h"

namespace mavik {

// The services under which the waiter's own readers run for mavik-config:
// files are read for real, but nothing is logged, run or shown.

/// Log files that take every line and write none.
class SilentLogFiles final : public LogFiles {
 public:
  int OpenAppend(const std::string&) override { return 0; }
  int Create(const std::string&) override { return 0; }
  bool IsDevice(int) override { return true; }
  long Size(int) override { return 0; }
  long ReadAt(int, char*, std::size_t, long) override { return 0; }
  int Truncate(int, long) override { return 0; }
  int Write(int, std::string_view) override { return 0; }
  int Close(int) override { return 0; }
};

/// Runs nothing; every command counts as started and ended well.
class NoRunner final : public ProgramRunner {
 public:
  RunResult Run(const std::string&, const std::string&, bool) override { return {}; }
  void ReapAdopted() override {}
  int MaxStarted() const override { return kMaxStartedRuns; }
  int Start(const std::string&, const std::string&) override { return -1; }
  bool TakeEnded(int&, RunResult&) override { return false; }
  int StartedCount() const override { return 0; }
  void EndStarted(int) override {}
};

/// Keeps what the readers would show; no keys.
class HeldTerminal final : public Terminal {
 public:
  int WriteScreen(std::string_view text) override {
    screen.append(text);
    return 0;
  }
  int ScreenToColumnOne() override { return 0; }
  int WriteReport(std::string_view text) override {
    report.append(text);
    return 0;
  }
  int FlushReport() override { return 0; }
  int WriteError(std::string_view text) override {
    report.append(text);
    return 0;
  }
  bool KeyWaiting() override { return false; }
  int ReadKey() override { return 0; }
  void Pause(int) override {}
  // Nothing waits here: a wait ends at once, as if woken.
  bool WaitForInput(int) override { return true; }
  int PauseForKey(int) override { return 0; }
  WakeReason WaitUntil(std::int64_t) override { return WakeReason::kInput; }
  void TakeKeyboard() override {}
  void ReleaseKeyboard() override {}

  std::string screen;
  std::string report;
};

/// An end of the program that hands its code to whoever runs the readers:
/// on_end must not come back (it reports and ends the process).
class HandedEnd final : public ProgramEnd {
 public:
  void InstallStopHandlers() override {}
  bool StopRequested() override { return false; }
  void RequestStop() override {}
  bool TakeListRequest() override { return false; }
  bool TakeReloadRequest() override { return false; }
  // No stop ever comes this way: a Ctrl-C ends mavik-config as it stands.
  int StopCount() override { return 0; }
  int LastStopSignal() override { return 0; }
  void SetCommandRunning(bool) override {}
  bool CommandRunning() override { return false; }
  bool TakeTerminalInterrupt() override { return false; }
  int ChildEndCount() override { return 0; }
  bool RequestPending() override { return false; }
  [[noreturn]] void Terminate(int code) override;

  std::function<void(int)> on_end;
};

/// The real read files, where the files of a program run as root are judged
/// as the waiter judges them only while root_rules is set: check asks what
/// the waiter would do, compile and dump only read.
class JudgedReadFiles final : public ReadFiles {
 public:
  explicit JudgedReadFiles(ReadFiles& real) : real_(real) {}
  int OpenRead(const std::string& name) override { return real_.OpenRead(name); }
  int Describe(int handle, FileFacts& facts) override { return real_.Describe(handle, facts); }
  bool RunsAsRoot() override { return root_rules && real_.RunsAsRoot(); }
  long Read(int handle, void* buffer, std::size_t n) override {
    return real_.Read(handle, buffer, n);
  }
  bool AtEnd(int handle) override { return real_.AtEnd(handle); }
  int Close(int handle) override { return real_.Close(handle); }

  bool root_rules = true;

 private:
  ReadFiles& real_;
};

/// The clock at a moment set by hand, or the real one when none is set.
class SettableClock final : public Clock {
 public:
  explicit SettableClock(Clock& real) : real_(real) {}
  DateReading Date() override;
  TimeReading Time() override;
  std::uint32_t RandomSeed() override { return real_.RandomSeed(); }

  bool fixed = false;
  CivilMoment moment;

 private:
  Clock& real_;
};

/// The whole set, with the real clock, environment and read files, the
/// program path given, and a heap of the waiter's size unless told. Not the
/// waiter's whole native set: its end would take the stop signals, and a
/// Ctrl-C must end mavik-config at once.
class QuietPlatform {
 public:
  QuietPlatform(const std::string& program_path,
                std::size_t heap_bytes = ArenaHeap::kDefaultCapacity);
  QuietPlatform(const QuietPlatform&) = delete;
  QuietPlatform& operator=(const QuietPlatform&) = delete;
  Platform& platform() { return platform_; }

  HeldTerminal terminal;
  HandedEnd end;
  ArenaHeap heap;
  Environment& environment() { return *native_.environment; }
  Clock& real_clock() { return *native_.clock; }
  SettableClock& clock() { return settable_clock_; }
  JudgedReadFiles& read_files() { return judged_read_files_; }

 private:
  Services native_;  // only the real services named above
  SettableClock settable_clock_;
  JudgedReadFiles judged_read_files_;
  SilentLogFiles log_files_;
  NoRunner runner_;
  Platform platform_;
};

}  // namespace mavik

#endif  // MAVIK_MAVIK_CONFIG_QUIET_PLATFORM_H_
