#ifndef MAVIK_PLATFORM_PLATFORM_H_
#define MAVIK_PLATFORM_PLATFORM_H_

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/config_watch.h"
#include "platform/environment.h"
#include "platform/heap.h"
#include "platform/log_files.h"
#include "platform/program_end.h"
#include "platform/program_runner.h"
#include "platform/read_files.h"
#include "platform/supervisor_notify.h"
#include "platform/terminal.h"

namespace mavik {

/// The one place through which the logic reaches the operating system.
/// It owns nothing: main() takes the view of the native set (Services, in
/// services.h), a test that of its fakes; a copy with one service replaced
/// is a Platform as good as the first.
///
/// One error convention holds for every call below that can fail: it gives
/// a negative system error number (-errno) on failure, and 0, a handle or a
/// count (never negative) on success. The rooms above pass it up as it is;
/// only the exit path (program/exit_path.cc) turns it into the exit code and
/// the "Runtime error" number. (On Windows the failures the
/// logic tells apart come as errno values, every other one as the Windows
/// error code: see Win32Error.)
struct Platform {
  Clock* clock = nullptr;
  /// The path by which the running program was started, made absolute but
  /// with symbolic links left as they are; empty when it cannot be told.
  std::string program_path;
  Environment* environment = nullptr;
  Heap* heap = nullptr;
  ReadFiles* read_files = nullptr;
  LogFiles* log_files = nullptr;
  ProgramRunner* runner = nullptr;
  Terminal* terminal = nullptr;
  ProgramEnd* end = nullptr;
  /// The line end the program writes to its text channels and log files:
  /// the system's own (CR LF on Windows, as on DOS). Readers take every kind.
  std::string_view line_end = "\n";
  /// The watch on the configuration files, where the program has one.
  ConfigWatch* config_watch = nullptr;
  /// The service manager the program runs under, where the program tells
  /// one (none: nothing is told, every line keeps its terminal form).
  SupervisorNotify* supervisor = nullptr;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_PLATFORM_H_
