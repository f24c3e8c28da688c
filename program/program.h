#ifndef MAVIK_PROGRAM_PROGRAM_H_
#define MAVIK_PROGRAM_PROGRAM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "patterns/wait_pattern.h"
#include "platform/platform.h"
#include "program/log_writer_state.h"
#include "program/metrics_sink.h"
#include "program/read_observer.h"
#include "program/reload_state.h"
#include "store/block_list.h"
#include "support/short_string.h"

namespace mavik {

struct Program;
using ExitProcedure = void (*)(Program&);

/// A wait record as found when the records were prepared. The store does not
/// change while the program waits, so where its text lies stays true.
struct PreparedRecord {
  const BlockNode* value = nullptr;  // the record's value node in the store
  // A text with a '%' may expand differently at every fetch: such a record
  // is fetched afresh for every word, as ever. The rest holds only for a
  // record without one.
  bool has_reference = false;
  bool malformed = false;  // fewer than 3 words
  ShortString pattern;     // upper-cased words 1 and 2
  WaitPattern compiled;    // the pattern, for the stamp's 24 characters
  // With a reference, the fields above are those of the text at preparation,
  // which is what it will be while the program waits unless the clock
  // reaches its first two words (%now%):
  bool follows_clock = false;
  // When the pattern next matches, as last worked out (in hundredths since
  // 1970, next_start INT64_MAX for never): it stays true from searched_from
  // up to next_start, so it is worked out again only once that has come, or
  // the clock went back before searched_from.
  bool searched = false;
  std::int64_t searched_from = 0;
  std::int64_t next_start = 0;
};

/// What the waiter's main loop shares between driver, records and list.
struct SchedulerState {
  bool exit_flag = false;
  ShortString start_stamp;
  BlockList run_counters;               // one 4-byte count per wait record
  std::vector<PreparedRecord> records;  // record k at k - 1
  bool patterns_follow_clock = false;   // some record's does
};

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
};

/// Program-wide state, owned by main() and handed down.
struct Program {
  explicit Program(Platform& p) : platform(p) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Platform& platform;
  BlockList store;  // the configuration store: key and value nodes in turn
  SchedulerState scheduler;
  LogWriterState log_writer;
  ExitState exit;
  ReadObserver* read_observer = nullptr;  // none in the waiter
  MetricsSink* metrics = &NoMetrics();    // told of every event
  ReloadState reload;
};

}  // namespace mavik

#endif  // MAVIK_PROGRAM_PROGRAM_H_
