#include "program/console.h"

#include <string>

#include "program/exit_path.h"

namespace mavik {

namespace {

void CheckWrite(Program& program, int error, std::string_view place) {
  if (error < 0) RuntimeErrorStop(program, -error, place);
}

}  // namespace

void SetupConsole(Program& program) {
  // The report channel is standard output from the start; binding it needs
  // nothing more on this platform.
  EnsureTextMode(program);
}

int QueryVideoMode(Program& program) { return program.platform.terminal.VideoMode() & 0xFF; }

void EnsureTextMode(Program& program) {
  int mode = QueryVideoMode(program);
  if (mode > 7 || mode < 2) program.platform.terminal.SetTextMode(7);
}

void ScreenWrite(Program& program, std::string_view text) {
  CheckBreak(program);
  CheckWrite(program, program.platform.terminal.WriteScreen(text), "screen write");
}

void ScreenWriteLine(Program& program, std::string_view text) {
  CheckBreak(program);
  Terminal& terminal = program.platform.terminal;
  std::string line(text);
  line += '\n';
  CheckWrite(program, terminal.WriteScreen(line), "screen write");
}

void ScreenToColumnOne(Program& program) {
  CheckWrite(program, program.platform.terminal.ScreenToColumnOne(), "screen write");
}

void ReportOpen(Program& /*program*/) {
  // Standard output is open already; the channel needs no opening of its own.
}

void ReportWrite(Program& program, std::string_view text) {
  CheckWrite(program, program.platform.terminal.WriteReport(text), "report write");
}

void ReportWriteLine(Program& program, std::string_view text) {
  std::string line(text);
  line += '\n';
  CheckWrite(program, program.platform.terminal.WriteReport(line), "report write");
}

void ReportClose(Program& program) {
  CheckWrite(program, program.platform.terminal.FlushReport(), "report close");
}

void Pause(Program& program, int ms) {
  program.platform.terminal.Pause(ms);
  CheckBreak(program);
}

}  // namespace mavik
