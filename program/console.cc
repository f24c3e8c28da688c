#include "program/console.h"

#include <string>

#include "program/exit_path.h"
#include "program/supervisor.h"

namespace mavik {

namespace {

// A failed write ends the program; inside the shutdown sequence it only
// silences the channel (the sequence goes on for the others).
void CheckWrite(Program& program, Channel channel, int error, std::string_view place) {
  if (error < 0) ChannelFailed(program, channel, error, place);
}

// Which channels the journal reads, asked once: the streams stay what they
// were at the start.
const JournalChannels& Journal(Program& program) {
  ConsoleState& console = program.console;
  if (!console.journal_asked) {
    console.journal_asked = true;
    SupervisorNotify* supervisor = program.platform.supervisor;
    if (supervisor != nullptr) console.journal = supervisor->Journal();
  }
  return console.journal;
}

void WriteScreenText(Program& program, std::string_view text, LineKind kind) {
  if (program.exit.screen_failed) return;
  Terminal& terminal = *program.platform.terminal;
  const int error = Journal(program).screen
                        ? terminal.WriteScreen(JournalText(text, kind, program.console.screen))
                        : terminal.WriteScreen(text);
  CheckWrite(program, Channel::kScreen, error, "screen write");
}

void WriteReportText(Program& program, std::string_view text, LineKind kind,
                     std::string_view place) {
  if (program.exit.report_failed) return;
  Terminal& terminal = *program.platform.terminal;
  const int error = Journal(program).report
                        ? terminal.WriteReport(JournalText(text, kind, program.console.report))
                        : terminal.WriteReport(text);
  CheckWrite(program, Channel::kReport, error, place);
}

}  // namespace

void SetupConsole(Program& /*program*/) {
  // The report channel is standard output from the start, and a terminal or
  // a console is always in 80-column text, so no mode is ever switched:
  // the set-up has nothing to do on either system.
}

void ScreenWrite(Program& program, std::string_view text) {
  CheckBreak(program);
  WriteScreenText(program, text, LineKind::kInfo);
}

void ScreenWriteLine(Program& program, std::string_view text, LineKind kind) {
  CheckBreak(program);
  std::string line(text);
  line += program.platform.line_end;
  WriteScreenText(program, line, kind);
}

void ScreenToColumnOne(Program& program) {
  if (program.exit.screen_failed) return;
  // The journal has no cursor: the line that would be written over ends.
  if (Journal(program).screen) {
    if (!program.console.screen.at_start) WriteScreenText(program, "\n", LineKind::kInfo);
    return;
  }
  CheckWrite(program, Channel::kScreen, program.platform.terminal->ScreenToColumnOne(),
             "screen write");
}

void ReportWrite(Program& program, std::string_view text) {
  WriteReportText(program, text, program.console.log_kind, "report write");
}

void ReportWriteLine(Program& program, std::string_view text, LineKind kind) {
  std::string line(text);
  line += program.platform.line_end;
  WriteReportText(program, line, kind, "report write");
}

void ReportClose(Program& program) {
  if (program.exit.report_failed) return;
  CheckWrite(program, Channel::kReport, program.platform.terminal->FlushReport(), "report close");
}

std::string ChannelText(Program& program, Channel channel, std::string_view text, LineKind kind) {
  const JournalChannels& journal = Journal(program);
  if (channel == Channel::kScreen && journal.screen) {
    return JournalText(text, kind, program.console.screen);
  }
  if (channel == Channel::kReport && journal.report) {
    return JournalText(text, kind, program.console.report);
  }
  return std::string(text);
}

LogLineKind::LogLineKind(Program& program, LineKind kind)
    : program_(program), before_(program.console.log_kind) {
  program.console.log_kind = kind;
}

LogLineKind::~LogLineKind() { program_.console.log_kind = before_; }

// Every wait of the loop says first that the loop is alive, and a long one
// is cut into steps that the watchdog sees.

void Pause(Program& program, int ms) {
  TellAlive(program);
  program.platform.terminal->Pause(ms);
  CheckBreak(program);
}

int PauseForKey(Program& program, int ms) {
  TellAlive(program);
  const int left = program.platform.terminal->PauseForKey(ms);
  CheckBreak(program);
  return left;
}

bool WaitForInput(Program& program, int ms) {
  TellAlive(program);
  const bool early = program.platform.terminal->WaitForInput(ms);
  CheckBreak(program);
  return early;
}

WakeReason WaitUntil(Program& program, std::int64_t instant_ns) {
  const std::int64_t step_ns = AliveStepNs(program);
  for (;;) {
    TellAlive(program);
    std::int64_t until = instant_ns;
    if (step_ns > 0) {
      const std::int64_t now = program.platform.clock->Time().instant_ns;
      if (instant_ns - now > step_ns) until = now + step_ns;
    }
    const WakeReason reason = program.platform.terminal->WaitUntil(until);
    CheckBreak(program);
    if (reason != WakeReason::kTime || until == instant_ns) return reason;
  }
}

}  // namespace mavik
