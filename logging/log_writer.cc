#include "logging/log_writer.h"

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/error_text.h"
#include "program/console.h"
#include "program/exit_path.h"
#include "program/store_access.h"
#include "support/fields.h"
#include "support/text.h"

namespace mavik {

namespace {

constexpr int kOpenAttempts = 25;
constexpr int kMaxPauseMs = 500;  // pauses are drawn from 0 to 499 ms
// Once a stop is pending: pauses of 10 to 29 ms, and no more than this for
// all lines together, so that a log that never opens still lets the waiter
// end within a container's stop grace.
constexpr int kStopPauseMinMs = 10;
constexpr int kStopPauseSpanMs = 20;
constexpr int kStopRetryAllowanceMs = 2000;
constexpr long kEndMarkLook = 128;
constexpr char kEndMark = 26;  // Ctrl-Z

// xorshift32: small, and never leaves a non-zero state.
std::uint32_t NextRandom(Program& program) {
  std::uint32_t x = program.log_writer.random_state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  program.log_writer.random_state = x;
  return x;
}

int RandomPauseMs(Program& program) { return static_cast<int>(NextRandom(program) % kMaxPauseMs); }

// A stop is pending, or the program ends by its own choice: either way the
// remaining lines must not hold the end up.
bool Ending(Program& program) {
  return program.log_writer.ending || program.platform.end->StopRequested();
}

// Tries to open the existing file, pausing a random time after every refusal
// (the last one included), so that writers that collided drift apart. Once
// the program ends the line still gets its chance, but in short pauses taken
// from one allowance for all lines, so that the end stays bounded. The
// handle, or the -errno of the last refusal.
int OpenWithRetries(Program& program, const std::string& name) {
  LogFiles& files = *program.platform.log_files;
  Terminal& terminal = *program.platform.terminal;
  for (int attempt = 1;; ++attempt) {
    int handle = files.OpenAppend(name);
    if (handle >= 0) return handle;
    program.metrics->LogRefused(name);
    if (!Ending(program)) {
      // Not the pause of the console: a stop that comes now must not cost
      // this line, it only shortens the waits.
      terminal.Pause(RandomPauseMs(program));
      if (attempt >= kOpenAttempts && !Ending(program)) return handle;
      continue;
    }
    if (program.log_writer.stop_retry_ms >= kStopRetryAllowanceMs) return handle;
    int ms = kStopPauseMinMs + static_cast<int>(NextRandom(program) % kStopPauseSpanMs);
    program.log_writer.stop_retry_ms += ms;
    terminal.Pause(ms);
  }
}

// A file that was missing or held by another writer may be opened once its
// creator or holder lets go; a directory, a file without write access or a
// FIFO without reader stays refused however long we wait.
bool MayOpenLater(int refusal) {
  return refusal == -ENOENT || refusal == -EAGAIN || refusal == -EWOULDBLOCK;
}

// Closes first: the shutdown sequence logs on the way out and must not find
// this file still locked by us. Before the end that is the runtime error
// stop; inside the shutdown sequence only this file is given up. error is
// the platform's -errno, passed on as it is. False.
bool FailOpenFile(Program& program, int handle, const std::string& name, long error,
                  std::string_view place) {
  program.platform.log_files->Close(handle);
  program.metrics->LogLost(name);
  ChannelFailed(program, Channel::kLog, static_cast<int>(error), place, name);
  return false;
}

// The bytes go in whole or not at all: a write that fails or falls short is
// cut back to the size the file had before it, so the next writer's line
// never sticks to half of ours.
bool WriteWhole(Program& program, int handle, const std::string& name, std::string_view bytes) {
  LogFiles& files = *program.platform.log_files;
  const bool device = files.IsDevice(handle);
  long before = device ? 0 : files.Size(handle);
  if (before < 0) return FailOpenFile(program, handle, name, before, "log size");
  int error = files.Write(handle, bytes);
  if (error == 0) return true;
  if (!device) files.Truncate(handle, before);
  return FailOpenFile(program, handle, name, error, "log write");
}

// An end-of-file mark in the last bytes ends the file's text there: the
// mark and whatever follows it give way to the new line.
bool CutAtEndMark(Program& program, int handle, const std::string& name) {
  LogFiles& files = *program.platform.log_files;
  long size = files.Size(handle);
  if (size < 0) return FailOpenFile(program, handle, name, size, "log size");
  long look = size < kEndMarkLook ? size : kEndMarkLook;
  if (look == 0) return true;
  char tail[kEndMarkLook];
  long offset = size - look;
  long got = files.ReadAt(handle, tail, static_cast<std::size_t>(look), offset);
  if (got < 0) return FailOpenFile(program, handle, name, got, "log read");
  for (long i = 0; i < got; ++i) {
    if (tail[i] == kEndMark) {
      int error = files.Truncate(handle, offset + i);
      if (error < 0) return FailOpenFile(program, handle, name, error, "log cut");
      return true;
    }
  }
  return true;
}

std::string LogLine(Program& program, const ShortString& message) {
  const std::string line_end(program.platform.line_end);
  if (message.empty()) return line_end;
  ShortString line = ProgramField(program.platform.program_path);
  line += ":";
  line += FitText(message, 20, true);
  line += " at ";
  line += NowStamp(program);
  line += " (MaxAvail=";
  line += std::to_string(program.platform.heap->LargestFree());
  line += ")";
  std::string bytes = line.str();
  bytes += line_end;
  return bytes;
}

}  // namespace

void LogWriterEnding(Program& program) { program.log_writer.ending = true; }

void StartLogWriter(Program& program) {
  std::uint32_t seed = program.platform.clock->RandomSeed();
  // xorshift stays at 0 for ever, so a seed of 0 takes a fixed stand-in.
  program.log_writer.random_state = seed != 0 ? seed : 0x9E3779B9u;
}

ShortString ProgramField(std::string_view program_path) {
  std::size_t start = program_path.find_last_of("\\/:");
  std::string_view file =
      start == std::string_view::npos ? program_path : program_path.substr(start + 1);
  std::size_t dot = file.find('.');
  std::string_view name = file.substr(0, dot);
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : file.substr(dot);
  ShortString field(name.substr(0, 8));
  field += extension.substr(0, 4);
  return UpperText(FitText(NormalizedText(field), 12, true));
}

void WriteLog(Program& program, ShortString message, ShortString file_name) {
  WriteLogLines(program, {message}, file_name);
}

void WriteLogLines(Program& program, const std::vector<ShortString>& messages,
                   ShortString file_name) {
  // Each line is stamped as it is written, once the file is open.
  auto lines_now = [&program, &messages] {
    std::string lines;
    for (const ShortString& message : messages) lines += LogLine(program, message);
    return lines;
  };
  // Standard output is always there: no opening, no header, and the line
  // keeps its order with the report channel's own lines.
  if (file_name.empty()) {
    ReportWrite(program, lines_now());
    for (std::size_t i = 0; i < messages.size(); ++i) program.metrics->LogWritten({});
    return;
  }

  LogFiles& files = *program.platform.log_files;
  std::string name = file_name.str();
  // A file whose write failed in the shutdown sequence gets nothing more.
  if (LogFailed(program, name)) return;
  bool created = false;
  int handle = OpenWithRetries(program, name);
  int refusal = handle;
  if (handle < 0) {
    handle = files.Create(name);
    if (handle == -EEXIST) {
      // Somebody created it while we waited, or held it all along: append to
      // theirs, never replace it. What was there and refused all the time
      // gets no second series of waits.
      if (MayOpenLater(refusal)) refusal = handle = OpenWithRetries(program, name);
    } else {
      created = handle >= 0;
      refusal = handle;
    }
  }
  if (handle < 0) {
    program.metrics->LogLost(name);
    ScreenWriteLine(program, "Warning: Can't find and open log-file!", LineKind::kWarning);
    // The warning names nothing; which file and why is told once per file.
    if (program.log_writer.reasons_told.insert(name).second) {
      ScreenWriteLine(program, "Log file " + name + ": " + ErrorText(refusal) + ".",
                      LineKind::kWarning);
    }
    return;
  }

  if (created) {
    const std::string line_end(program.platform.line_end);
    if (!WriteWhole(
            program, handle, name,
            "Created at " + NowStamp(program).str() + " by LOGGER (external proc.)" + line_end) ||
        !WriteWhole(program, handle, name, std::string(62, '-') + line_end)) {
      return;
    }
  } else if (!files.IsDevice(handle) && !CutAtEndMark(program, handle, name)) {
    return;
  }
  if (!WriteWhole(program, handle, name, lines_now())) return;
  for (std::size_t i = 0; i < messages.size(); ++i) program.metrics->LogWritten(name);

  int error = files.Close(handle);
  if (error < 0) ChannelFailed(program, Channel::kLog, error, "log close", name);
}

}  // namespace mavik
