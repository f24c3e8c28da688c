// The POSIX terminal against a real pseudo-terminal and real pipes, put on
// this process's standard input (and output) for the length of one test.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_end_fake.h"
#include "platform/services.h"
#include "platform/terminal.h"

namespace mavik {
namespace {

using Keys = std::vector<int>;

// The stop check the terminals of these tests are given: never a stop.
FakeProgramEnd no_stop;
std::atomic<bool> ended{false};

// Puts fd on target (0 or 1) until destroyed, then gives back what was there.
class FdSwap {
 public:
  FdSwap(int fd, int target) : target_(target) {
    std::fflush(nullptr);
    saved_ = ::dup(target_);
    ::dup2(fd, target_);
  }
  ~FdSwap() {
    std::fflush(nullptr);
    if (saved_ >= 0) {
      ::dup2(saved_, target_);
      ::close(saved_);
    } else {
      ::close(target_);
    }
  }
  FdSwap(const FdSwap&) = delete;
  FdSwap& operator=(const FdSwap&) = delete;

 private:
  int target_;
  int saved_;
};

// Run without standard input (as CI does), a new descriptor could land on 0
// and be clobbered by the swap; a placeholder keeps 0 taken.
void KeepStdinTaken() {
  if (::fcntl(STDIN_FILENO, F_GETFD) < 0) ::open("/dev/null", O_RDONLY);
}

// Reads keys until want of them came or a generous time is up; the time
// only bounds a failing test, it decides nothing.
Keys ReadKeys(Terminal& terminal, std::size_t want) {
  Keys keys;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (keys.size() < want && std::chrono::steady_clock::now() < deadline) {
    if (terminal.KeyWaiting()) {
      keys.push_back(terminal.ReadKey());
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return keys;
}

class PtyTerminalTest : public ::testing::Test {
 protected:
  PtyTerminalTest() {
    KeepStdinTaken();
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    swap_ = std::make_unique<FdSwap>(slave_, STDIN_FILENO);
    terminal_ = MakeNativeTerminal(no_stop);
  }
  ~PtyTerminalTest() override {
    terminal_.reset();  // gives the mode back while the pty is still stdin
    swap_.reset();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  void SetUp() override {
    if (master_ < 0) GTEST_SKIP() << "no pseudo-terminal here";
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  termios Mode() const {
    termios mode{};
    ::tcgetattr(slave_, &mode);
    return mode;
  }

  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<FdSwap> swap_;
  std::unique_ptr<Terminal> terminal_;
};

// Cursor and function keys become the 0-and-code pair; everything else is
// its own byte.
TEST_F(PtyTerminalTest, DecodesKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    Keys keys;
  } cases[] = {
      {"letter", "a", {'a'}},
      {"question mark", "?", {'?'}},
      {"cursor up", "\x1b[A", {0, 72}},
      {"cursor left, application mode", "\x1bOD", {0, 75}},
      {"F1", "\x1bOP", {0, 59}},
      {"F5", "\x1b[15~", {0, 63}},
      {"page down", "\x1b[6~", {0, 81}},
      {"ctrl right", "\x1b[1;5C", {0, 77}},
      {"between letters", "x\x1b[By", {'x', 0, 80, 'y'}},
      {"two keys", "\x1b[A\x1b[B", {0, 72, 0, 80}},
  };
  terminal_->TakeKeyboard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Type(c.bytes);
    EXPECT_EQ(ReadKeys(*terminal_, c.keys.size()), c.keys);
    EXPECT_FALSE(terminal_->KeyWaiting());
  }
}

// An ESC with nothing behind it is the ESC key, once its sequence has had
// time to come.
TEST_F(PtyTerminalTest, LoneEscIsEsc) {
  terminal_->TakeKeyboard();
  Type("\x1b");
  EXPECT_EQ(ReadKeys(*terminal_, 1), Keys{27});
  Type("\x1b");
  EXPECT_EQ(ReadKeys(*terminal_, 1), Keys{27});
  Type("q");
  EXPECT_EQ(ReadKeys(*terminal_, 1), Keys{'q'});
  EXPECT_FALSE(terminal_->KeyWaiting());
}

// Testing for a key takes none: the key is still there to read.
TEST_F(PtyTerminalTest, KeyWaitingTakesNothing) {
  terminal_->TakeKeyboard();
  EXPECT_FALSE(terminal_->KeyWaiting());
  Type("k");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!terminal_->KeyWaiting() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(terminal_->KeyWaiting());
  EXPECT_TRUE(terminal_->KeyWaiting());
  EXPECT_EQ(terminal_->ReadKey(), 'k');
  EXPECT_FALSE(terminal_->KeyWaiting());
}

TEST_F(PtyTerminalTest, TakeAndReleaseTheMode) {
  const termios before = Mode();
  ASSERT_TRUE(before.c_lflag & ICANON);
  ASSERT_TRUE(before.c_lflag & ECHO);

  terminal_->TakeKeyboard();
  termios taken = Mode();
  EXPECT_FALSE(taken.c_lflag & ICANON);
  EXPECT_FALSE(taken.c_lflag & ECHO);
  EXPECT_TRUE(taken.c_lflag & ISIG);  // Ctrl-C still signals
  EXPECT_EQ(taken.c_cc[VMIN], 1);

  terminal_->ReleaseKeyboard();
  termios released = Mode();
  EXPECT_EQ(released.c_lflag, before.c_lflag);
  EXPECT_EQ(released.c_iflag, before.c_iflag);
  EXPECT_EQ(released.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(released.c_cc[VTIME], before.c_cc[VTIME]);
}

// A command that leaves the terminal changed does not change what the end
// gives back, and the end (the terminal's destruction) gives it back.
TEST_F(PtyTerminalTest, EndRestoresTheModeOfTheStart) {
  const termios before = Mode();
  terminal_->TakeKeyboard();
  terminal_->ReleaseKeyboard();
  termios changed = before;
  changed.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
  ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &changed), 0);
  terminal_->TakeKeyboard();
  terminal_.reset();
  termios after = Mode();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

// A terminal that hangs up is the end of input: quiet, not an error.
TEST_F(PtyTerminalTest, HangUpMakesTheKeyboardQuiet) {
  terminal_->TakeKeyboard();
  Type("h");
  EXPECT_EQ(ReadKeys(*terminal_, 1), Keys{'h'});
  ::close(master_);
  master_ = -1;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(terminal_->KeyWaiting());
}

// Standard input from a pipe or a file.
class PipeTerminalTest : public ::testing::Test {
 protected:
  PipeTerminalTest() { KeepStdinTaken(); }
};

// Bytes from a pipe are keys as they stand: no escape decoding.
TEST_F(PipeTerminalTest, BytesAreKeysAsTheyCome) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FdSwap swap(fds[0], STDIN_FILENO);
  ::close(fds[0]);
  auto terminal = MakeNativeTerminal(no_stop);
  terminal->TakeKeyboard();  // nothing to take on a pipe; must do no harm
  const std::string bytes = "?x\x1b[A\x1b";
  ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  EXPECT_EQ(ReadKeys(*terminal, 6), (Keys{'?', 'x', 27, '[', 'A', 27}));
  EXPECT_FALSE(terminal->KeyWaiting());
  ::close(fds[1]);
}

// At the end of input the keyboard is quiet for good: it does not go back
// to standard input at all, so it cannot spin on the end. A new pipe with a
// key in it, put on standard input afterwards, is never read.
void ExpectNeverReadsAgain(Terminal& terminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "z", 1), 1);
  ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);  // a failing test must not hang
  ::dup2(fds[0], STDIN_FILENO);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(terminal.KeyWaiting());
  char byte = 0;
  EXPECT_EQ(::read(fds[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'z');
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(PipeTerminalTest, EndOfPipeIsQuietForGood) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FdSwap swap(fds[0], STDIN_FILENO);
  ::close(fds[0]);
  auto terminal = MakeNativeTerminal(no_stop);
  ASSERT_EQ(::write(fds[1], "ab", 2), 2);
  ::close(fds[1]);

  // Keys sent before the end are still delivered.
  EXPECT_EQ(ReadKeys(*terminal, 2), (Keys{'a', 'b'}));
  EXPECT_FALSE(terminal->KeyWaiting());
  ExpectNeverReadsAgain(*terminal);
}

// /dev/null is always readable and always at its end.
TEST_F(PipeTerminalTest, EmptyInputIsQuietForGood) {
  int null = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  FdSwap swap(null, STDIN_FILENO);
  ::close(null);
  auto terminal = MakeNativeTerminal(no_stop);
  EXPECT_FALSE(terminal->KeyWaiting());
  ExpectNeverReadsAgain(*terminal);
}

// The report channel reaches standard output at every line end, so a pipe
// or file sees each line as it happens.
TEST(ReportChannelTest, WrittenOutAtLineEnds) {
  KeepStdinTaken();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  auto drain = [&] {
    std::string got;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) got.append(buffer, n);
    return got;
  };
  std::string after_part, after_line, after_flush;
  int part_error, line_error, flush_error;
  {
    FdSwap swap(fds[1], STDOUT_FILENO);
    auto terminal = MakeNativeTerminal(no_stop);
    part_error = terminal->WriteReport("Event: ");
    after_part = drain();
    line_error = terminal->WriteReport("now\nnext");
    after_line = drain();
    flush_error = terminal->FlushReport();
    after_flush = drain();
  }
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(part_error, 0);
  EXPECT_EQ(line_error, 0);
  EXPECT_EQ(flush_error, 0);
  EXPECT_EQ(after_part, "");
  EXPECT_EQ(after_line, "Event: now\nnext");
  EXPECT_EQ(after_flush, "");
}

// A write to a pipe nobody reads is an error number, not a silent loss.
TEST(ReportChannelTest, ClosedPipeIsAnError) {
  KeepStdinTaken();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  struct sigaction ignore {};
  struct sigaction old {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  int error;
  {
    FdSwap swap(fds[1], STDOUT_FILENO);
    auto terminal = MakeNativeTerminal(no_stop);
    error = terminal->WriteReport("line\n");
  }
  ::sigaction(SIGPIPE, &old, nullptr);
  ::close(fds[1]);
  EXPECT_EQ(error, -EPIPE);
}

// Standard output on a terminal that has hung up (its master closed): the
// lines are dropped, not an I/O error, and the hang-up counts as a stop.
TEST(ReportChannelTest, HungUpTerminalDropsTheLinesAndIsAStop) {
  KeepStdinTaken();
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pty";
  FakeProgramEnd end;
  int first;
  int second;
  {
    FdSwap swap(slave, STDOUT_FILENO);
    auto terminal = MakeNativeTerminal(end);
    ::close(master);
    first = terminal->WriteReport("line\n");
    second = terminal->WriteReport("more\n");
  }
  ::close(slave);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_TRUE(end.stop_requested);
}

extern "C" void IgnoreWakeSignal(int) {}

// A long pause ends once the stop check it was given says a stop is pending
// and a signal wakes the sleep; an ordinary wake-up does not end it. A pause
// that never ends hangs the test.
TEST(PauseTest, EndsOnTheStopCheckItWasGiven) {
  KeepStdinTaken();
  struct sigaction wake {};
  struct sigaction old {};
  wake.sa_handler = IgnoreWakeSignal;
  sigemptyset(&wake.sa_mask);
  ::sigaction(SIGUSR2, &wake, &old);
  FakeProgramEnd end;
  auto terminal = MakeNativeTerminal(end);
  pthread_t sleeper = ::pthread_self();
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::pthread_kill(sleeper, SIGUSR2);  // not a stop yet: the pause goes on
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    end.stop_requested = true;
    // Until the sleeper has seen it: a signal that lands between its check
    // and its next sleep would otherwise be lost.
    for (int i = 0; i < 500 && !ended; ++i) {
      ::pthread_kill(sleeper, SIGUSR2);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  terminal->Pause(600000);
  // Read before the waker can go on: a pause that gave up at the first
  // wake-up comes back while no stop is pending yet.
  const bool stop_pending_at_return = end.stop_requested;
  ended = true;
  waker.join();
  ::sigaction(SIGUSR2, &old, nullptr);
  EXPECT_TRUE(stop_pending_at_return);
}

// The wait between passes ends on a key: one already waiting, or one that
// comes while it sleeps. A wait that does not end hangs the test.
TEST_F(PipeTerminalTest, WaitForInputEndsOnAKey) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FdSwap swap(fds[0], STDIN_FILENO);
  ::close(fds[0]);
  auto terminal = MakeNativeTerminal(no_stop);
  EXPECT_FALSE(terminal->WaitForInput(1));  // nothing came: the time ran out

  ASSERT_EQ(::write(fds[1], "a", 1), 1);
  EXPECT_TRUE(terminal->WaitForInput(600000));
  EXPECT_TRUE(terminal->WaitForInput(600000)) << "the key is still there";
  EXPECT_EQ(terminal->ReadKey(), 'a');

  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(::write(fds[1], "b", 1), 1);
  });
  EXPECT_TRUE(terminal->WaitForInput(600000));
  typist.join();
  EXPECT_EQ(ReadKeys(*terminal, 1), Keys{'b'});
  ::close(fds[1]);
}

// At the end of input there is nothing to wake for: the wait is a pause,
// and the always-readable end is not taken for a key.
TEST_F(PipeTerminalTest, WaitForInputAtTheEndOfInputIsAPause) {
  int null = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  FdSwap swap(null, STDIN_FILENO);
  ::close(null);
  auto terminal = MakeNativeTerminal(no_stop);
  EXPECT_FALSE(terminal->WaitForInput(20));
  EXPECT_FALSE(terminal->WaitForInput(20));
  EXPECT_FALSE(terminal->KeyWaiting());
}

// An ESC alone becomes the ESC key while the wait sleeps, once its sequence
// has had its time; it does not lie there until the wait's end.
TEST_F(PtyTerminalTest, WaitForInputEndsOnALoneEsc) {
  terminal_->TakeKeyboard();
  Type("\x1b");
  EXPECT_TRUE(terminal_->WaitForInput(600000));
  while (!terminal_->KeyWaiting()) EXPECT_TRUE(terminal_->WaitForInput(600000));
  EXPECT_EQ(terminal_->ReadKey(), 27);
}

// A signal ends the wait, so that a stop is acted on at once; a stop that is
// pending already ends it before it sleeps.
TEST(WaitForInputTest, EndsOnSignalsAndOnAPendingStop) {
  KeepStdinTaken();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FdSwap swap(fds[0], STDIN_FILENO);
  ::close(fds[0]);
  struct sigaction wake {};
  struct sigaction old {};
  wake.sa_handler = IgnoreWakeSignal;
  sigemptyset(&wake.sa_mask);
  ::sigaction(SIGUSR2, &wake, &old);
  FakeProgramEnd end;
  auto terminal = MakeNativeTerminal(end);
  std::atomic<bool> woken{false};
  pthread_t sleeper = ::pthread_self();
  std::thread waker([&] {
    // Until the sleeper has seen it: a signal that lands before it sleeps
    // is not its to see.
    for (int i = 0; i < 500 && !woken; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ::pthread_kill(sleeper, SIGUSR2);
    }
  });
  EXPECT_TRUE(terminal->WaitForInput(600000));
  woken = true;
  waker.join();
  ::sigaction(SIGUSR2, &old, nullptr);
  EXPECT_FALSE(terminal->KeyWaiting());

  end.stop_requested = true;
  EXPECT_TRUE(terminal->WaitForInput(600000));
  ::close(fds[1]);
}

std::int64_t WallClockNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The sleep between windows ends at its moment on the wall clock, never
// before it; a moment that has passed ends it at once; a key or a pending
// stop ends it for the logic. A wait that does not end hangs the test.
TEST_F(PipeTerminalTest, WaitUntilEndsAtItsMomentOnTheWallClock) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FdSwap swap(fds[0], STDIN_FILENO);
  ::close(fds[0]);
  FakeProgramEnd end;
  auto terminal = MakeNativeTerminal(end);
  for (std::int64_t ahead_ns : {30000000LL, 1000000LL, 0LL, -5000000000LL}) {
    SCOPED_TRACE(ahead_ns);
    const std::int64_t at = WallClockNs() + ahead_ns;
    EXPECT_EQ(terminal->WaitUntil(at), WakeReason::kTime);
    EXPECT_GE(WallClockNs(), at);
  }

  ASSERT_EQ(::write(fds[1], "k", 1), 1);
  EXPECT_EQ(terminal->WaitUntil(WallClockNs() + 600000000000LL), WakeReason::kInput);
  EXPECT_EQ(terminal->ReadKey(), 'k');
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(::write(fds[1], "l", 1), 1);
  });
  EXPECT_EQ(terminal->WaitUntil(WallClockNs() + 600000000000LL), WakeReason::kInput);
  typist.join();
  EXPECT_EQ(ReadKeys(*terminal, 1), Keys{'l'});

  end.stop_requested = true;
  EXPECT_EQ(terminal->WaitUntil(WallClockNs() + 600000000000LL), WakeReason::kInput);
  ::close(fds[1]);
}

// What the end shows ends the sleep between windows before its moment: a
// pending list or reload request for the logic, a child's end once for
// each change of the count. A wait that does not end hangs the test.
TEST_F(PipeTerminalTest, WaitUntilEndsOnTheRequestsAndChildEndsItsEndShows) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FdSwap swap(fds[0], STDIN_FILENO);
  ::close(fds[0]);
  FakeProgramEnd end;
  auto terminal = MakeNativeTerminal(end);
  const std::int64_t far_ns = 600000000000LL;

  end.child_ends = 1;
  EXPECT_EQ(terminal->WaitUntil(WallClockNs() + far_ns), WakeReason::kChild);
  // Seen: the next wait goes to its moment.
  const std::int64_t at = WallClockNs() + 20000000LL;
  EXPECT_EQ(terminal->WaitUntil(at), WakeReason::kTime);
  EXPECT_GE(WallClockNs(), at);

  end.list_requests = 1;
  EXPECT_EQ(terminal->WaitUntil(WallClockNs() + far_ns), WakeReason::kInput);
  EXPECT_TRUE(end.TakeListRequest());
  end.reload_requests = 1;
  EXPECT_TRUE(terminal->WaitForInput(600000)) << "a request ends the wait for a key too";
  ::close(fds[1]);
}

}  // namespace
}  // namespace mavik
