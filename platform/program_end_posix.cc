#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include "platform/program_end.h"
#include "platform/services.h"

namespace mavik {

namespace {

// Set by the handlers, read by the logic at its safe points (key step,
// screen writes, pauses, after a command) and by the command runner. Nothing
// else happens in a handler.
volatile std::sig_atomic_t stop_count = 0;
volatile std::sig_atomic_t last_stop_signal = 0;
volatile std::sig_atomic_t command_running = 0;
volatile std::sig_atomic_t terminal_interrupt = 0;
volatile std::sig_atomic_t list_requested = 0;
volatile std::sig_atomic_t child_ends = 0;
volatile std::sig_atomic_t reload_requested = 0;

extern "C" void OnStopSignal(int signal_number, siginfo_t* info, void*) {
  // A Ctrl-C typed on the terminal comes from the kernel (si_code > 0); one
  // sent with kill or sigqueue from a process has si_code <= 0. While a
  // command runs the first belongs to the command alone.
  if (signal_number == SIGINT && command_running != 0 && info != nullptr && info->si_code > 0) {
    terminal_interrupt = 1;
    return;
  }
  last_stop_signal = signal_number;
  stop_count = stop_count + 1;
}

extern "C" void OnListSignal(int) { list_requested = 1; }
extern "C" void OnReloadSignal(int) { reload_requested = 1; }

extern "C" void OnChildEnd(int) { child_ends = child_ends + 1; }

void InstallHandlers() {
  struct sigaction stop {};
  stop.sa_sigaction = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop.sa_mask, s);
  // No SA_RESTART: a sleeping pause or a blocking call must come back with
  // EINTR so that the stop is seen at once.
  stop.sa_flags = SA_SIGINFO;
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGHUP, &stop, nullptr);

  // The list is asked for at any moment; the call it interrupts just goes on.
  struct sigaction list {};
  list.sa_handler = OnListSignal;
  sigemptyset(&list.sa_mask);
  list.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &list, nullptr);
  // A reload likewise: it is taken at the next look at the keyboard.
  struct sigaction reload = list;
  reload.sa_handler = OnReloadSignal;
  sigaction(SIGUSR2, &reload, nullptr);

  // A child's end wakes the sleep between windows, so that an orphan
  // adopted as process 1 is reaped at once; anything else it interrupts
  // goes on. (An inherited SIG_IGN would have had them reaped unseen.)
  struct sigaction child {};
  child.sa_handler = OnChildEnd;
  sigemptyset(&child.sa_mask);
  child.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &child, nullptr);

  // A supervisor may have started us with them blocked; they would never
  // arrive.
  sigset_t ours;
  sigemptyset(&ours);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGCHLD}) sigaddset(&ours, s);
  sigprocmask(SIG_UNBLOCK, &ours, nullptr);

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
  bool StopRequested() override { return stop_count != 0; }
  void RequestStop() override {
    last_stop_signal = SIGHUP;
    stop_count = stop_count + 1;
  }
  bool TakeListRequest() override {
    if (list_requested == 0) return false;
    list_requested = 0;
    return true;
  }
  bool TakeReloadRequest() override {
    if (reload_requested == 0) return false;
    reload_requested = 0;
    return true;
  }
  int StopCount() override { return stop_count; }
  int LastStopSignal() override { return last_stop_signal; }
  void SetCommandRunning(bool running) override {
    terminal_interrupt = 0;
    command_running = running ? 1 : 0;
  }
  bool CommandRunning() override { return command_running != 0; }
  bool TakeTerminalInterrupt() override {
    if (terminal_interrupt == 0) return false;
    terminal_interrupt = 0;
    return true;
  }
  int ChildEndCount() override { return child_ends; }
  bool RequestPending() override { return list_requested != 0 || reload_requested != 0; }
  [[noreturn]] void Terminate(int code) override {
    std::fflush(nullptr);
    // _exit, not exit: the exit procedure has run already and static
    // destructors or atexit handlers must not write anything after it.
    _exit(code);
  }
};

}  // namespace

std::unique_ptr<ProgramEnd> MakeNativeProgramEnd() {
  InstallHandlers();
  return std::make_unique<PosixProgramEnd>();
}

}  // namespace mavik
