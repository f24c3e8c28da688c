// The command interpreter on POSIX: fork and exec of {path, "-c", text} into a
// process group of its own, which holds the terminal while it runs, and a
// wait for its end that passes stop signals on and reaps adopted children.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/program_runner.h"
#include "platform/services.h"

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
  void GiveTo(pid_t group) {
    if (fd_ >= 0) ::tcsetpgrp(fd_, group);
  }
  void TakeBack() {
    if (fd_ >= 0) ::tcsetpgrp(fd_, ::getpgrp());
  }

 private:
  int fd_ = -1;
};

// Everything the child needs, made before the fork: between fork and exec
// the child makes plain system calls only (a test process has threads).
struct SpawnPlan {
  const char* path;
  char* const* argv;
  int terminal_fd;  // -1: the command runs without the terminal
  int error_fd;     // the exec's errno goes here; closed by a good exec
};

// The child: a group of its own (its pid), so that a stop can be passed on
// to the command and whatever it starts without reaching the waiter; the
// terminal taken before anything runs, so it never reads it as a background
// group; the waiter's ignored SIGQUIT, SIGPIPE and SIGTTOU (and an inherited
// ignored SIGINT) back at their defaults, since ignored dispositions survive
// exec; no signal blocked.
[[noreturn]] void RunChild(const SpawnPlan& plan) {
  ::setpgid(0, 0);
  // SIGTTOU is still ignored here, so a background group may take it.
  if (plan.terminal_fd >= 0) ::tcsetpgrp(plan.terminal_fd, ::getpid());
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGCHLD, SIGTTOU}) ::sigaction(s, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(plan.path, plan.argv, environ);
  const int error = errno;
  [[maybe_unused]] ssize_t ignored = ::write(plan.error_fd, &error, sizeof error);
  ::_exit(127);
}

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

class PosixProgramRunner final : public ProgramRunner {
 public:
  explicit PosixProgramRunner(ProgramEnd& end) : end_(end) {}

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
    int start_report = -1;
    int error = Spawn(SpawnPlan{path.c_str(), argv, terminal.fd(), -1}, child, start_report);
    if (error != 0) return RunResult{error, 0};
    terminal.GiveTo(child);

    end_.SetCommandRunning(true);
    int status = 0;
    error = Wait(child, terminal, pass_stops, *signals.sleep_mask(), status);
    TakePendingInterrupt();
    end_.SetCommandRunning(false);
    terminal.TakeBack();
    const int start_error = StartError(start_report);
    if (start_error != 0) return RunResult{start_error, 0};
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

  int MaxStarted() const override { return kMaxStartedRuns; }

  int Start(const std::string& interpreter, const std::string& text) override {
    if (interpreter.empty()) return -ENOENT;
    char dash_c[] = "-c";
    std::string path = interpreter;
    std::string command = text;
    char* argv[] = {path.data(), dash_c, command.data(), nullptr};
    int report[2];
    // Blocking: the read below waits for the exec, so a start that fails is
    // told at once. The child never takes the terminal, so nothing can stop
    // it before its exec.
    if (::pipe2(report, O_CLOEXEC) != 0) return -errno;
    const pid_t child = ::fork();
    if (child == 0) RunSideBySide(path.c_str(), argv, report[1]);
    const int fork_error = child < 0 ? errno : 0;
    ::close(report[1]);
    if (fork_error != 0) {
      ::close(report[0]);
      return -fork_error;
    }
    // The group is set on both sides, so that a stop passed on at once
    // already finds it.
    ::setpgid(child, child);
    const int start_error = StartError(report[0]);
    if (start_error != 0) {
      int status = 0;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return -start_error;
    }
    const int id = ++last_id_;
    started_.push_back(StartedChild{child, id});
    return id;
  }

  bool TakeEnded(int& id, RunResult& result) override {
    ReapAdopted();
    if (ended_.empty()) return false;
    id = ended_.front().id;
    result = ended_.front().result;
    ended_.erase(ended_.begin());
    return true;
  }

  int StartedCount() const override { return static_cast<int>(started_.size() + ended_.size()); }

  void EndStarted(int signal) override {
    ReapAdopted();
    if (started_.empty()) return;
    if (signal == 0) signal = SIGTERM;
    for (const StartedChild& run : started_) ::kill(-run.pid, signal);
    // The bound runs from the first stop, which the commands still to come
    // (bye.command) share.
    const std::int64_t deadline_ns = CommandDeadline(stop_bound_, MonotonicNs());
    sigset_t wake = WakeSignals();
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &wake, &before);
    int passed = end_.StopCount();
    bool killed = false;
    for (;;) {
      ReapAdopted();
      if (started_.empty()) break;
      // A further stop goes to them too.
      if (end_.StopCount() != passed) {
        passed = end_.StopCount();
        const int again = end_.LastStopSignal() != 0 ? end_.LastStopSignal() : signal;
        for (const StartedChild& run : started_) ::kill(-run.pid, again);
      }
      const std::int64_t left_ns = deadline_ns - MonotonicNs();
      if (left_ns <= 0 && !killed) {
        for (const StartedChild& run : started_) ::kill(-run.pid, SIGKILL);
        killed = true;
        continue;
      }
      // Woken by a child's end (SIGCHLD has a handler: the program end's).
      const std::int64_t sleep_ns = killed ? 100000000 : left_ns;
      const timespec left{static_cast<time_t>(sleep_ns / 1000000000),
                          static_cast<long>(sleep_ns % 1000000000)};
      ::ppoll(nullptr, 0, &left, &before);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

 private:
  struct StartedChild {
    pid_t pid;
    int id;
  };
  struct EndedRun {
    int id;
    RunResult result;
  };

  ProgramEnd& end_;  // the stops to pass on, and where a typed Ctrl-C goes
  StopBound stop_bound_;
  int last_id_ = 0;
  std::vector<StartedChild> started_;  // running side by side
  std::vector<EndedRun> ended_;        // their ends, not yet taken

  // A run side by side: a group of its own, standard input from the null
  // device, the waiter's ignored signals back at their defaults, nothing
  // blocked; the terminal is never taken.
  [[noreturn]] static void RunSideBySide(const char* path, char* const* argv, int error_fd) {
    ::setpgid(0, 0);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd >= 0 && null_fd != STDIN_FILENO) {
      ::dup2(null_fd, STDIN_FILENO);
      ::close(null_fd);
    }
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGCHLD, SIGTTOU, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) {
      ::sigaction(s, &standard, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path, argv, environ);
    const int error = errno;
    [[maybe_unused]] ssize_t ignored = ::write(error_fd, &error, sizeof error);
    ::_exit(127);
  }

  // Takes every child that has ended, except that own's end is kept in
  // own_status (own_done), and a run side by side's goes to ended_.
  // Stopped children are left alone. The errno of a failed wait, or 0.
  int ReapEnded(pid_t own, int& own_status, bool& own_done) {
    for (;;) {
      int status = 0;
      pid_t ended = ::waitpid(-1, &status, WNOHANG);
      if (ended > 0) {
        if (ended == own) {
          own_status = status;
          own_done = true;
        } else {
          KeepEnd(ended, status);
        }
        continue;
      }
      if (ended == 0) return 0;
      if (errno == EINTR) continue;
      return errno == ECHILD ? 0 : errno;
    }
  }

  void KeepEnd(pid_t pid, int status) {
    for (auto it = started_.begin(); it != started_.end(); ++it) {
      if (it->pid != pid) continue;
      ended_.push_back(EndedRun{it->id, RunResult{0, ExitWord(status)}});
      started_.erase(it);
      return;
    }
  }

  // Starts the child with fork, not posix_spawn: a vfork-like spawn holds
  // the waiter until the child's exec, and a Ctrl-Z that stops the child
  // before it (the moment it takes the terminal) would hold it for ever.
  // After a fork the wait sees the stop and continues it. The exec's errno
  // comes through start_report, read once the child has ended. 0, or the
  // errno of the failed fork.
  static int Spawn(SpawnPlan plan, pid_t& child, int& start_report) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0) return errno;
    plan.error_fd = report[1];
    child = ::fork();
    if (child == 0) RunChild(plan);
    const int error = child < 0 ? errno : 0;
    ::close(report[1]);
    if (error != 0) {
      ::close(report[0]);
      return error;
    }
    start_report = report[0];
    return 0;
  }

  // The errno of a failed exec, or 0 when the command started; closes the
  // report. Read without waiting: the child has ended (or the wait failed).
  static int StartError(int start_report) {
    int error = 0;
    ssize_t got;
    do {
      got = ::read(start_report, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(start_report);
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
  }

  // A Ctrl-C typed while the waiter still held the terminal, held back by
  // the run's mask, is the command's too: let it in while the command still
  // counts as running.
  static void TakePendingInterrupt() {
    sigset_t pending;
    if (::sigpending(&pending) != 0 || !sigismember(&pending, SIGINT)) return;
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    ::sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
    ::sigprocmask(SIG_BLOCK, &interrupt, nullptr);
  }

  // Waits for child's end; 0, or the errno of a failed wait. Once a stop
  // has come the wait is bounded, and the command's group is then killed.
  int Wait(pid_t child, TerminalHandOver& terminal, bool pass_stops, const sigset_t& sleep_mask,
           int& status) {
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

      int stops = end_.StopCount();
      if (stops != passed) {
        passed = stops;
        if (pass_stops) ::kill(-child, end_.LastStopSignal());
      }
      // Ctrl-C reached the waiter rather than the command (the terminal
      // could not be handed over): it is the command's all the same.
      if (end_.TakeTerminalInterrupt()) ::kill(-child, SIGINT);

      if (stops != 0 && deadline_ns == 0) deadline_ns = CommandDeadline(stop_bound_, started_ns);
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

std::unique_ptr<ProgramRunner> MakeNativeProgramRunner(ProgramEnd& end) {
  return std::make_unique<PosixProgramRunner>(end);
}

// A run's end is a SIGCHLD, which the wait sees through the end already.
std::unique_ptr<ProgramRunner> MakeNativeProgramRunner(ProgramEnd& end, WaitSet&) {
  return MakeNativeProgramRunner(end);
}

}  // namespace mavik
