#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include "platform/posix.h"
#include "platform/program_end.h"

namespace mavik {

namespace {

// Set by the handlers, read by the logic at its safe points (key step,
// screen writes, pauses, after a command). Nothing else happens in a handler.
volatile std::sig_atomic_t stop_requested = 0;

extern "C" void OnStopSignal(int) { stop_requested = 1; }

void InstallHandlers() {
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  // No SA_RESTART: a sleeping pause or a blocking call must come back with
  // EINTR so that the stop is seen at once.
  stop.sa_flags = 0;
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGHUP, &stop, nullptr);

  // A closed pipe on standard output is an I/O error of the write, not a
  // silent death that would skip the shutdown sequence.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

class PosixProgramEnd final : public ProgramEnd {
 public:
  void InstallStopHandlers() override { InstallHandlers(); }
  bool StopRequested() override { return stop_requested != 0; }
  [[noreturn]] void Terminate(int code) override {
    std::fflush(nullptr);
    // _exit, not exit: the exit procedure has run already and static
    // destructors or atexit handlers must not write anything after it.
    _exit(code);
  }
};

}  // namespace

std::unique_ptr<ProgramEnd> MakePosixProgramEnd() {
  // Installed here as well, so that a signal in the very first moments of the
  // run already goes through the ordinary exit path.
  InstallHandlers();
  return std::make_unique<PosixProgramEnd>();
}

}  // namespace mavik
