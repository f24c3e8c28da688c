#ifndef MAVIK_PLATFORM_STOP_SIGNALS_POSIX_H_
#define MAVIK_PLATFORM_STOP_SIGNALS_POSIX_H_

// What the signal handlers of the POSIX ProgramEnd leave for the command
// runner, which passes stops on to a running command, and for the
// terminal's waits.

namespace mavik {

/// How many stop signals have arrived so far; a change means a new one.
int PosixStopCount();
/// The number of the last stop signal (SIGHUP for a hang-up found by a write).
int PosixLastStopSignal();
/// While set, a SIGINT from the terminal (not sent by a process) is no stop
/// but is kept for the command.
void PosixSetCommandRunning(bool running);
/// True while a SIGUSR1 waits to be taken (ProgramEnd::TakeListRequest).
bool PosixListRequested();
/// How many times SIGCHLD has come outside a command's run; a change means
/// a child ended (or several did).
int PosixChildEndCount();
/// True once after a SIGINT from the terminal arrived while a command ran.
bool PosixTakeTerminalInterrupt();
/// True while a SIGUSR1 or SIGUSR2 waits to be taken: a wait that begins
/// after it came ends at once, so the request is not slept past.
bool PosixRequestPending();

}  // namespace mavik

#endif  // MAVIK_PLATFORM_STOP_SIGNALS_POSIX_H_
