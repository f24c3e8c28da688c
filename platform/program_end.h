#ifndef MAVIK_PLATFORM_PROGRAM_END_H_
#define MAVIK_PLATFORM_PROGRAM_END_H_

namespace mavik {

/// The ends of the program: stop signals and the process exit itself.
class ProgramEnd {
 public:
  virtual ~ProgramEnd() = default;
  /// SIGINT, SIGTERM and SIGHUP set a flag; SIGPIPE is ignored.
  virtual void InstallStopHandlers() = 0;
  /// True once a stop signal has arrived.
  virtual bool StopRequested() = 0;
  /// Ends the process with the code. Standard output is written out first.
  [[noreturn]] virtual void Terminate(int code) = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_PROGRAM_END_H_
