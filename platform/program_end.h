#ifndef MAVIK_PLATFORM_PROGRAM_END_H_
#define MAVIK_PLATFORM_PROGRAM_END_H_

namespace mavik {

/// The ends of the program: stop signals and the process exit itself, and
/// the signals that ask for the event list and for a reload.
class ProgramEnd {
 public:
  virtual ~ProgramEnd() = default;
  /// SIGINT, SIGTERM and SIGHUP set a flag (a SIGINT typed on the terminal
  /// while a command runs is the command's, not a stop); SIGUSR1 asks for the
  /// list, SIGUSR2 a reload; SIGPIPE is ignored.
  virtual void InstallStopHandlers() = 0;
  /// True once a stop signal has arrived, or the terminal has hung up.
  virtual bool StopRequested() = 0;
  /// A stop found by other means than a signal: the terminal hung up.
  virtual void RequestStop() = 0;
  /// True once for every SIGUSR1 (several before one look count as one).
  virtual bool TakeListRequest() = 0;
  /// True once for every SIGUSR2, in the same way; never on Windows.
  virtual bool TakeReloadRequest() = 0;
  // The stop state, for the services that wait: the command runner passes
  // a stop on to the command it runs, the readers and the terminal cut a
  // wait short.

  /// How many stops have come so far (the terminal's hang-up counts); a
  /// change means a new one.
  virtual int StopCount() = 0;
  /// The signal of the last stop (SIGHUP for a hang-up), to be passed on to
  /// a running command; 0 where stops are no signals (Windows).
  virtual int LastStopSignal() = 0;
  /// While set, a Ctrl-C typed on the terminal belongs to the command that
  /// runs, not to the waiter (on Windows also for half a second after).
  virtual void SetCommandRunning(bool running) = 0;
  /// True while a command runs (as last set).
  virtual bool CommandRunning() = 0;
  /// True once after a Ctrl-C typed on the terminal reached the waiter while
  /// a command ran: it is the command's all the same.
  virtual bool TakeTerminalInterrupt() = 0;
  /// How many times a child ended outside a command's run; a change means
  /// a child ended (or several did).
  virtual int ChildEndCount() = 0;
  /// True while a list or reload request waits to be taken: a wait that
  /// begins after it came ends at once, so the request is not slept past.
  virtual bool RequestPending() = 0;

  /// Ends the process with the code. Standard output is written out first.
  [[noreturn]] virtual void Terminate(int code) = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_PROGRAM_END_H_
