#ifndef MAVIK_PROGRAM_CONSOLE_JOURNAL_H_
#define MAVIK_PROGRAM_CONSOLE_JOURNAL_H_

#include <string>
#include <string_view>

#include "platform/supervisor_notify.h"

namespace mavik {

/// What a line on a text channel is, for a reader that sorts by priority.
enum class LineKind {
  kInfo,     // the banner, events, the list, the log lines
  kWarning,  // a warning, a refused reload, a failed command's result
  kError,    // a fatal stop and its runtime error line
};

/// Where a channel stands in the journal's form: whether the next byte
/// begins a line, so that the priority goes in front of it.
struct JournalLine {
  bool at_start = true;
};

/// The two channels' forms: which the journal reads (asked once, at the
/// first line), and where each stands in its line.
struct ConsoleState {
  bool journal_asked = false;
  JournalChannels journal;
  JournalLine screen;
  JournalLine report;
  // The kind of the log lines written to standard output meanwhile: a
  // failed command's result line is a warning.
  LineKind log_kind = LineKind::kInfo;
};

/// text as the journal reads it: each line begins with the priority that
/// journald takes by default ("<3>", "<4>", "<6>") and carries no bell,
/// which would make the journal keep the whole line as binary. line stands
/// where the channel left off and moves on with the text.
std::string JournalText(std::string_view text, LineKind kind, JournalLine& line);

}  // namespace mavik

#endif  // MAVIK_PROGRAM_CONSOLE_JOURNAL_H_
