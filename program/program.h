#ifndef MAVIK_PROGRAM_PROGRAM_H_
#define MAVIK_PROGRAM_PROGRAM_H_

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "program/console_journal.h"
#include "program/log_writer_state.h"
#include "program/metrics_sink.h"
#include "program/reload_state.h"
#include "program/supervisor_state.h"
#include "store/block_list.h"
#include "support/short_string.h"

namespace mavik {

struct Program;
using ExitProcedure = void (*)(Program&);

/// The state of the one exit path.
struct ExitState {
  ExitProcedure procedure = nullptr;  // taken off before it runs
  bool ending = false;                // set once the exit path has begun
  int code = 0;
  std::string runtime_error_line;  // written after the exit procedure
  // Channels whose write failed: they get nothing more, so the shutdown
  // sequence goes on for the others.
  bool screen_failed = false;
  bool report_failed = false;            // standard output
  std::vector<std::string> failed_logs;  // log file names
  // Run once as the end begins, before the exit procedure: the commands
  // still running side by side are ended and their results logged.
  std::function<void()> first;
};

/// Program-wide state, owned by main() and handed down.
struct Program {
  explicit Program(Platform& p) : platform(p) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Platform& platform;
  BlockList store;  // the configuration store: key and value nodes in turn
  LogWriterState log_writer;
  ExitState exit;
  MetricsSink* metrics = &NoMetrics();  // told of every event
  ReloadState reload;
  ConsoleState console;        // the channels' journal form
  SupervisorState supervisor;  // what the service manager was told
};

}  // namespace mavik

#endif  // MAVIK_PROGRAM_PROGRAM_H_
