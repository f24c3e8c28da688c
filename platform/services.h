#ifndef MAVIK_PLATFORM_SERVICES_H_
#define MAVIK_PLATFORM_SERVICES_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/config_watch.h"
#include "platform/environment.h"
#include "platform/heap.h"
#include "platform/local_zone.h"
#include "platform/log_files.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "platform/program_runner.h"
#include "platform/read_files.h"
#include "platform/server_sockets.h"
#include "platform/supervisor_notify.h"
#include "platform/terminal.h"
#include "platform/wait_set.h"

namespace mavik {

/// A whole set of services, owned in one place; View() is the Platform the
/// logic takes. A program that wants one service of its own copies the view
/// and puts its own in place of that one.
struct Services {
  // First, so that it goes last: the services below ask it.
  std::unique_ptr<ProgramEnd> end;
  // Before the services that hand it their sources, so that it goes after
  // them.
  std::unique_ptr<WaitSet> waits;
  std::unique_ptr<Clock> clock;
  std::string program_path;
  std::unique_ptr<Environment> environment;
  std::unique_ptr<Heap> heap;
  std::unique_ptr<ReadFiles> read_files;
  std::unique_ptr<LogFiles> log_files;
  std::unique_ptr<ProgramRunner> runner;
  std::unique_ptr<Terminal> terminal;
  std::unique_ptr<ConfigWatch> config_watch;
  std::unique_ptr<SupervisorNotify> supervisor;
  std::string_view line_end = "\n";

  Platform View() const {
    Platform p;
    p.clock = clock.get();
    p.program_path = program_path;
    p.environment = environment.get();
    p.heap = heap.get();
    p.read_files = read_files.get();
    p.log_files = log_files.get();
    p.runner = runner.get();
    p.terminal = terminal.get();
    p.end = end.get();
    p.line_end = line_end;
    p.config_watch = config_watch.get();
    p.supervisor = supervisor.get();
    return p;
  }
};

/// The whole set of the system the program is built for, for main() and the
/// small tools the tests run: the makers below, put together once. argv0 as
/// the program was started (Windows asks the system instead). Its end
/// installs the stop handlers at once.
Services MakeNativeServices(const char* argv0);

// The services of the system the program is built for (POSIX or Win32, as
// the build picks). Each system's files define these.

/// The line end the system's text channels and log files take.
std::string_view NativeLineEnd();

/// The path by which the running program was started, made absolute but
/// with symbolic links left as they are; empty when it cannot be told.
/// Found once, while the working directory is still the one we started in.
std::string NativeProgramPath(const char* argv0);

// Single services, for a program or a test that puts its own set together.
// Those given an end ask it for the stop state.
std::unique_ptr<Clock> MakeNativeClock();
std::unique_ptr<Environment> MakeNativeEnvironment();
std::unique_ptr<ReadFiles> MakeNativeReadFiles(ProgramEnd& end);
std::unique_ptr<LogFiles> MakeNativeLogFiles();
std::unique_ptr<ProgramRunner> MakeNativeProgramRunner(ProgramEnd& end);
/// The same, handing waits what its runs side by side end through.
std::unique_ptr<ProgramRunner> MakeNativeProgramRunner(ProgramEnd& end, WaitSet& waits);
/// The wait between passes, which asks end for the signals and child ends.
std::unique_ptr<WaitSet> MakeNativeWaitSet(ProgramEnd& end);
/// The terminal asks end whether a stop is pending, to cut a wait short,
/// sleeps in waits and hands it the keyboard. Without waits it makes one of
/// its own.
std::unique_ptr<Terminal> MakeNativeTerminal(ProgramEnd& end, WaitSet& waits);
std::unique_ptr<Terminal> MakeNativeTerminal(ProgramEnd& end);
/// Installs the stop handlers at once, so that a signal in the very first
/// moments of the run already goes through the ordinary exit path.
std::unique_ptr<ProgramEnd> MakeNativeProgramEnd();
/// The watch hands its system objects to waits, which the terminal sleeps
/// in; without one it is watched by TakeChange alone.
std::unique_ptr<ConfigWatch> MakeNativeConfigWatch(WaitSet& waits);
std::unique_ptr<ConfigWatch> MakeNativeConfigWatch();
/// The service manager the program runs under, as the environment it was
/// started with names it (systemd's NOTIFY_SOCKET, WATCHDOG_USEC and
/// JOURNAL_STREAM on POSIX); one that tells nothing where there is none.
std::unique_ptr<SupervisorNotify> MakeNativeSupervisorNotify();
/// The zone the system's local time follows, with its rules for each year.
std::unique_ptr<LocalZone> MakeNativeLocalZone();
/// Listening sockets and their thread, for the metrics server.
std::unique_ptr<ServerSockets> MakeNativeServerSockets();

/// True when standard output is a terminal that shows UTF-8 drawing
/// characters; false for a file or a pipe.
bool StandardOutputDrawsUnicode();

}  // namespace mavik

#endif  // MAVIK_PLATFORM_SERVICES_H_
