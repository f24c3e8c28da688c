#include "program/console.h"

#include <string>

#include "program/exit_path.h"

namespace mavik {

namespace {

// A failed write ends the program; inside the shutdown sequence it only
// silences the channel (the sequence goes on for the others).
void CheckWrite(Program& program, Channel channel, int error, std::string_view place) {
  if (error < 0) ChannelFailed(program, channel, error, place);
}

void WriteScreenText(Program& program, std::string_view text) {
  if (program.exit.screen_failed) return;
  CheckWrite(program, Channel::kScreen, program.platform.terminal->WriteScreen(text),
             "screen write");
}

void WriteReportText(Program& program, std::string_view text, std::string_view place) {
  if (program.exit.report_failed) return;
  CheckWrite(program, Channel::kReport, program.platform.terminal->WriteReport(text), place);
}

}  // namespace

void SetupConsole(Program& /*program*/) {
  // The report channel is standard output from the start, and a terminal or
  // a console is always in 80-column text, so no mode is ever switched:
  // the set-up has nothing to do on either system.
}

void ScreenWrite(Program& program, std::string_view text) {
  CheckBreak(program);
  WriteScreenText(program, text);
}

void ScreenWriteLine(Program& program, std::string_view text) {
  CheckBreak(program);
  std::string line(text);
  line += program.platform.line_end;
  WriteScreenText(program, line);
}

void ScreenToColumnOne(Program& program) {
  if (program.exit.screen_failed) return;
  CheckWrite(program, Channel::kScreen, program.platform.terminal->ScreenToColumnOne(),
             "screen write");
}

void ReportWrite(Program& program, std::string_view text) {
  WriteReportText(program, text, "report write");
}

void ReportWriteLine(Program& program, std::string_view text) {
  std::string line(text);
  line += program.platform.line_end;
  WriteReportText(program, line, "report write");
}

void ReportClose(Program& program) {
  if (program.exit.report_failed) return;
  CheckWrite(program, Channel::kReport, program.platform.terminal->FlushReport(), "report close");
}

void Pause(Program& program, int ms) {
  program.platform.terminal->Pause(ms);
  CheckBreak(program);
}

int PauseForKey(Program& program, int ms) {
  const int left = program.platform.terminal->PauseForKey(ms);
  CheckBreak(program);
  return left;
}

bool WaitForInput(Program& program, int ms) {
  const bool early = program.platform.terminal->WaitForInput(ms);
  CheckBreak(program);
  return early;
}

WakeReason WaitUntil(Program& program, std::int64_t instant_ns) {
  const WakeReason reason = program.platform.terminal->WaitUntil(instant_ns);
  CheckBreak(program);
  return reason;
}

}  // namespace mavik
