// The command interpreter on POSIX: posix_spawn of {path, "-c", text} and a
// wait for its end, with the signal handling of system(3).

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/posix.h"
#include "platform/program_runner.h"

extern char** environ;

namespace mavik {

namespace {

// While a command runs, Ctrl-C and Ctrl-\ are for it, not for the waiter;
// SIGCHLD is at its default so that waitpid sees the child (an inherited
// SIG_IGN would have it reaped behind our back). Restored on leaving.
class RunSignals {
 public:
  RunSignals() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction deflt = ignore;
    deflt.sa_handler = SIG_DFL;
    sigaction(SIGINT, &ignore, &old_int_);
    sigaction(SIGQUIT, &ignore, &old_quit_);
    sigaction(SIGCHLD, &deflt, &old_chld_);
  }
  ~RunSignals() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
    sigaction(SIGCHLD, &old_chld_, nullptr);
  }
  RunSignals(const RunSignals&) = delete;
  RunSignals& operator=(const RunSignals&) = delete;

 private:
  struct sigaction old_int_;
  struct sigaction old_quit_;
  struct sigaction old_chld_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attr_);
    // Ignored dispositions survive exec: the waiter's own SIG_IGN of SIGINT,
    // SIGQUIT and SIGPIPE must not reach the command. No signal is blocked
    // in the command either.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

std::uint16_t ExitWord(int status) {
  if (WIFSIGNALED(status)) return static_cast<std::uint16_t>(0x100 | (WTERMSIG(status) & 0xFF));
  if (WIFEXITED(status)) return static_cast<std::uint16_t>(WEXITSTATUS(status) & 0xFF);
  return 0;
}

class PosixProgramRunner final : public ProgramRunner {
 public:
  RunResult Run(const std::string& interpreter, const std::string& text) override {
    // An empty COMSPEC names no file, as DOS would say.
    if (interpreter.empty()) return RunResult{ENOENT, 0};

    RunSignals signals;
    SpawnAttributes attributes;
    char dash_c[] = "-c";
    std::string path = interpreter;
    std::string command = text;
    char* argv[] = {path.data(), dash_c, command.data(), nullptr};
    pid_t child = 0;
    int error = posix_spawn(&child, path.c_str(), nullptr, attributes.get(), argv, environ);
    if (error != 0) return RunResult{error, 0};

    int status = 0;
    for (;;) {
      if (waitpid(child, &status, 0) == child) break;
      if (errno != EINTR) return RunResult{0, 0};
    }
    return RunResult{0, ExitWord(status)};
  }
};

}  // namespace

std::unique_ptr<ProgramRunner> MakePosixProgramRunner() {
  return std::make_unique<PosixProgramRunner>();
}

}  // namespace mavik
