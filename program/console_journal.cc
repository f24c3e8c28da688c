#include "program/console_journal.h"

namespace mavik {

namespace {

constexpr char kBell = '\a';

std::string_view PriorityOf(LineKind kind) {
  switch (kind) {
    case LineKind::kError:
      return "<3>";
    case LineKind::kWarning:
      return "<4>";
    case LineKind::kInfo:
      break;
  }
  return "<6>";
}

}  // namespace

std::string JournalText(std::string_view text, LineKind kind, JournalLine& line) {
  std::string out;
  out.reserve(text.size() + 4);
  for (char c : text) {
    if (c == kBell) continue;
    // A line of its own in front of a CR LF end too: the CR is dropped with
    // the line end's, so the journal shows no control byte.
    if (c == '\r') continue;
    if (line.at_start && c != '\n') {
      out += PriorityOf(kind);
      line.at_start = false;
    }
    out += c;
    if (c == '\n') line.at_start = true;
  }
  return out;
}

}  // namespace mavik
