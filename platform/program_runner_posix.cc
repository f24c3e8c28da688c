// The command interpreter on POSIX: posix_spawn of {path, "-c", text} into a
// process group of its own, which holds the terminal while it runs, and a
// wait for its end that passes stop signals on and reaps adopted children.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/posix.h"
#include "platform/program_runner.h"
#include "platform/stop_signals_posix.h"

extern char** environ;

namespace mavik {

namespace {

extern "C" void OnChildSignal(int) {}

// The signals the wait sleeps on: they are blocked while it looks at the
// flags and the children, and let in only inside sigsuspend, so none of them
// can slip in between a look and the sleep.
sigset_t WakeSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  return set;
}

// While a command runs: Ctrl-\ is for it, not for the waiter; SIGCHLD has a
// handler that does nothing but end the sleep (an inherited SIG_IGN would
// have the child reaped behind our back); SIGTTOU is ignored so that the
// waiter may take the terminal back from the background. Restored on leaving.
class RunSignals {
 public:
  RunSignals() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction child = ignore;
    child.sa_handler = OnChildSignal;
    child.sa_flags = SA_RESTART;  // a stopped command wakes the wait too
    sigaction(SIGQUIT, &ignore, &old_quit_);
    sigaction(SIGTTOU, &ignore, &old_ttou_);
    sigaction(SIGCHLD, &child, &old_chld_);
    sigset_t wake = WakeSignals();
    sigprocmask(SIG_BLOCK, &wake, &old_mask_);
  }
  ~RunSignals() {
    sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
    sigaction(SIGTTOU, &old_ttou_, nullptr);
    sigaction(SIGCHLD, &old_chld_, nullptr);
  }
  RunSignals(const RunSignals&) = delete;
  RunSignals& operator=(const RunSignals&) = delete;

  // The mask to sleep with: the one from before the run.
  const sigset_t* sleep_mask() const { return &old_mask_; }

 private:
  struct sigaction old_quit_;
  struct sigaction old_ttou_;
  struct sigaction old_chld_;
  sigset_t old_mask_;
};

// The controlling terminal, when the waiter is in its foreground: the
// command's group gets it while it runs, so that keys and Ctrl-C reach the
// command alone, and the waiter takes it back afterwards.
class TerminalHandOver {
 public:
  TerminalHandOver() {
    fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0 && ::tcgetpgrp(fd_) != ::getpgrp()) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~TerminalHandOver() {
    if (fd_ >= 0) ::close(fd_);
  }
  TerminalHandOver(const TerminalHandOver&) = delete;
  TerminalHandOver& operator=(const TerminalHandOver&) = delete;

  bool held() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Lets go of the terminal: the command runs without it.
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void GiveTo(pid_t group) {
    if (fd_ >= 0) ::tcsetpgrp(fd_, group);
  }
  void TakeBack() {
    if (fd_ >= 0) ::tcsetpgrp(fd_, ::getpgrp());
  }

 private:
  int fd_ = -1;
};

class SpawnSetup {
 public:
  explicit SpawnSetup(const TerminalHandOver& terminal) {
    error_ = posix_spawnattr_init(&attr_);
    if (error_ != 0) return;
    attr_ready_ = true;
    error_ = posix_spawn_file_actions_init(&actions_);
    if (error_ != 0) return;
    actions_ready_ = true;
    // Ignored dispositions survive exec: the waiter's own SIG_IGN of SIGQUIT,
    // SIGPIPE and SIGTTOU must not reach the command, nor an inherited one of
    // SIGINT. No signal is blocked in the command either.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGCHLD, SIGTTOU}) sigaddset(&defaults, s);
    sigset_t none;
    sigemptyset(&none);
    Check(posix_spawnattr_setsigdefault(&attr_, &defaults));
    Check(posix_spawnattr_setsigmask(&attr_, &none));
    // A group of its own (its pid), so that a stop can be passed on to the
    // command and whatever it starts without reaching the waiter.
    Check(posix_spawnattr_setpgroup(&attr_, 0));
    Check(posix_spawnattr_setflags(
        &attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP));
    // The child takes the terminal itself before it runs anything, so it can
    // never read from it as a background group; the waiter does it again.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 35))
    if (terminal.held()) Check(posix_spawn_file_actions_addtcsetpgrp_np(&actions_, terminal.fd()));
    hands_over_itself_ = terminal.held();
#endif
  }
  ~SpawnSetup() {
    if (actions_ready_) posix_spawn_file_actions_destroy(&actions_);
    if (attr_ready_) posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  int error() const { return error_; }
  // False where the child cannot take the terminal itself: then it may have
  // been stopped for reading it before the waiter handed it over.
  bool hands_over_itself() const { return hands_over_itself_; }
  const posix_spawnattr_t* attr() const { return &attr_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  void Check(int result) {
    if (error_ == 0) error_ = result;
  }

  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
  bool attr_ready_ = false;
  bool actions_ready_ = false;
  bool hands_over_itself_ = false;
  int error_ = 0;
};

std::int64_t MonotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The bound on the commands after a stop: when the runner first saw one.
struct StopBound {
  bool started = false;
  std::int64_t deadline_ns = 0;  // CLOCK_MONOTONIC
};

// The moment the command that started at started_ns is ended, once a stop
// has come: the stop's bound, or its own short time when it started late.
std::int64_t CommandDeadline(StopBound& bound, std::int64_t started_ns) {
  if (!bound.started) {
    bound.started = true;
    bound.deadline_ns = MonotonicNs() + std::int64_t{kStopBoundMs} * 1000000;
  }
  const std::int64_t late = started_ns + std::int64_t{kLateCommandMs} * 1000000;
  return bound.deadline_ns > late ? bound.deadline_ns : late;
}

std::uint16_t ExitWord(int status) {
  if (WIFSIGNALED(status)) return static_cast<std::uint16_t>(0x100 | (WTERMSIG(status) & 0xFF));
  if (WIFEXITED(status)) return static_cast<std::uint16_t>(WEXITSTATUS(status) & 0xFF);
  return 0;
}

// Takes every child that has ended, except that own's end is kept in
// own_status (own_done). Stopped children are left alone. The errno of a
// failed wait, or 0.
int ReapEnded(pid_t own, int& own_status, bool& own_done) {
  for (;;) {
    int status = 0;
    pid_t ended = ::waitpid(-1, &status, WNOHANG);
    if (ended > 0) {
      if (ended == own) {
        own_status = status;
        own_done = true;
      }
      continue;
    }
    if (ended == 0) return 0;
    if (errno == EINTR) continue;
    return errno == ECHILD ? 0 : errno;
  }
}

class PosixProgramRunner final : public ProgramRunner {
 public:
  RunResult Run(const std::string& interpreter, const std::string& text, bool pass_stops) override {
    // An empty COMSPEC names no file, as DOS would say.
    if (interpreter.empty()) return RunResult{ENOENT, 0};

    RunSignals signals;
    TerminalHandOver terminal;
    char dash_c[] = "-c";
    std::string path = interpreter;
    std::string command = text;
    char* argv[] = {path.data(), dash_c, command.data(), nullptr};
    pid_t child = 0;
    bool continue_child = false;
    int error = Spawn(path, argv, terminal, child, continue_child);
    // A terminal that hung up meanwhile refuses to be handed over: the
    // command still runs, without it.
    if (error != 0 && terminal.held()) {
      terminal.Release();
      error = Spawn(path, argv, terminal, child, continue_child);
    }
    if (error != 0) return RunResult{error, 0};
    terminal.GiveTo(child);
    if (continue_child) ::kill(-child, SIGCONT);

    PosixSetCommandRunning(true);
    int status = 0;
    error = Wait(child, terminal, pass_stops, *signals.sleep_mask(), status, stop_bound_);
    PosixSetCommandRunning(false);
    terminal.TakeBack();
    // A wait that failed knows nothing of how the command ended: that is no
    // "ended normally with 0".
    if (error != 0) return RunResult{error, 0};
    return RunResult{0, ExitWord(status)};
  }

  void ReapAdopted() override {
    int status = 0;
    bool done = false;
    ReapEnded(0, status, done);
  }

 private:
  StopBound stop_bound_;

  // 0, or the errno of the failed set-up or start. continue_child: the
  // child may have stopped before it got the terminal.
  static int Spawn(const std::string& path, char* const argv[], const TerminalHandOver& terminal,
                   pid_t& child, bool& continue_child) {
    SpawnSetup setup(terminal);
    if (setup.error() != 0) return setup.error();
    continue_child = terminal.held() && !setup.hands_over_itself();
    return posix_spawn(&child, path.c_str(), setup.actions(), setup.attr(), argv, environ);
  }

  // Waits for child's end; 0, or the errno of a failed wait. Once a stop
  // has come the wait is bounded, and the command's group is then killed.
  static int Wait(pid_t child, TerminalHandOver& terminal, bool pass_stops,
                  const sigset_t& sleep_mask, int& status, StopBound& bound) {
    const std::int64_t started_ns = MonotonicNs();
    int passed = 0;  // stops passed on (or not to pass on) so far
    std::int64_t deadline_ns = 0;
    bool killed = false;
    for (;;) {
      // Its own end first, so that nothing else takes it.
      pid_t got = ::waitpid(child, &status, WNOHANG | WUNTRACED);
      if (got == child) {
        if (!WIFSTOPPED(status)) return 0;
        FollowStop(child, terminal);
        continue;
      }
      if (got < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      bool done = false;
      int error = ReapEnded(child, status, done);
      if (done) return 0;
      if (error != 0) return error;

      int stops = PosixStopCount();
      if (stops != passed) {
        passed = stops;
        if (pass_stops) ::kill(-child, PosixLastStopSignal());
      }
      // Ctrl-C reached the waiter rather than the command (the terminal
      // could not be handed over): it is the command's all the same.
      if (PosixTakeTerminalInterrupt()) ::kill(-child, SIGINT);

      if (stops != 0 && deadline_ns == 0) deadline_ns = CommandDeadline(bound, started_ns);
      if (deadline_ns == 0 || killed) {
        ::sigsuspend(&sleep_mask);
        continue;
      }
      const std::int64_t left_ns = deadline_ns - MonotonicNs();
      if (left_ns <= 0) {
        // The command had its time: it and whatever it started end now,
        // and its end is then waited for as any other.
        ::kill(-child, SIGKILL);
        killed = true;
        continue;
      }
      const timespec left{static_cast<time_t>(left_ns / 1000000000),
                          static_cast<long>(left_ns % 1000000000)};
      ::ppoll(nullptr, 0, &left, &sleep_mask);
    }
  }

  // The command was stopped from the terminal (Ctrl-Z): the waiter stops
  // with it, as the one job the user sees, and hands the terminal back to it
  // when the job is continued.
  static void FollowStop(pid_t child, TerminalHandOver& terminal) {
    if (!terminal.held()) return;
    terminal.TakeBack();
    ::kill(0, SIGTSTP);
    terminal.GiveTo(child);
    ::kill(-child, SIGCONT);
  }
};

}  // namespace

std::unique_ptr<ProgramRunner> MakePosixProgramRunner() {
  return std::make_unique<PosixProgramRunner>();
}

}  // namespace mavik
