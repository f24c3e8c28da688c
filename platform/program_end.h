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
  /// Ends the process with the code. Standard output is written out first.
  [[noreturn]] virtual void Terminate(int code) = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_PROGRAM_END_H_
