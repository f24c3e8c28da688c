#ifndef MAVIK_PROGRAM_CONSOLE_H_
#define MAVIK_PROGRAM_CONSOLE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "program/console_journal.h"
#include "program/exit_path.h"
#include "program/program.h"

namespace mavik {

/// The console set-up at start, after the configuration start-up.
void SetupConsole(Program& program);

// The two text channels. Every write checks its own result: a failed write
// is the runtime error stop (inside the shutdown sequence it only silences
// that channel). ScreenWrite and ScreenWriteLine act on a pending stop signal
// before they write; the cursor move and the report channel's writes do not.
// Where a channel's stream is the journal's own, its lines take the
// journal's form (ChannelText): a priority by their kind, no bells; at a
// terminal, in a pipe or a file every byte stays as given.

void ScreenWrite(Program& program, std::string_view text);
void ScreenWriteLine(Program& program, std::string_view text, LineKind kind = LineKind::kInfo);
void ScreenToColumnOne(Program& program);

/// Text without a line end of its own: the log lines on standard output,
/// of the kind LogLineKind sets.
void ReportWrite(Program& program, std::string_view text);
void ReportWriteLine(Program& program, std::string_view text, LineKind kind = LineKind::kInfo);
void ReportClose(Program& program);

/// text as channel takes it (kScreen or kReport), for a line that goes to
/// the terminal by another way (the runtime error line).
std::string ChannelText(Program& program, Channel channel, std::string_view text, LineKind kind);

/// While it lives, the log lines written to standard output are of kind.
class LogLineKind {
 public:
  LogLineKind(Program& program, LineKind kind);
  ~LogLineKind();
  LogLineKind(const LogLineKind&) = delete;
  LogLineKind& operator=(const LogLineKind&) = delete;

 private:
  Program& program_;
  LineKind before_;
};

// The waits below are the loop's: each tells the supervisor's watchdog that
// the loop is alive, and a long one wakes in steps to tell it again.

/// Sleeps ms milliseconds, then acts on a stop signal that arrived meanwhile.
void Pause(Program& program, int ms);
/// The pause between passes (Terminal::PauseForKey), then acts on a stop
/// signal; the ms that were left when a key or a signal ended it, else 0.
int PauseForKey(Program& program, int ms);
/// Sleeps up to ms milliseconds or until a key or a signal comes, then acts
/// on a stop signal; true when it ended early.
bool WaitForInput(Program& program, int ms);
/// Sleeps until the wall clock reads instant_ns (Terminal::WaitUntil), then
/// acts on a stop signal; why it ended.
WakeReason WaitUntil(Program& program, std::int64_t instant_ns);

}  // namespace mavik

#endif  // MAVIK_PROGRAM_CONSOLE_H_
