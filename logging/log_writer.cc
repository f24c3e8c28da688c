#include "logging/log_writer.h"

#include <cerrno>
#include <cstddef>
#include <string>

#include "program/console.h"
#include "program/exit_path.h"
#include "program/store_access.h"
#include "support/fields.h"
#include "support/text.h"

namespace mavik {

namespace {

constexpr int kOpenAttempts = 25;
constexpr int kMaxPauseMs = 500;  // pauses are drawn from 0 to 499 ms
constexpr long kEndMarkLook = 128;
constexpr char kEndMark = 26;  // Ctrl-Z

// xorshift32: small, and never leaves a non-zero state.
std::uint32_t NextRandom(Program& program) {
  std::uint32_t x = program.random_state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  program.random_state = x;
  return x;
}

int RandomPauseMs(Program& program) { return static_cast<int>(NextRandom(program) % kMaxPauseMs); }

// Tries to open the existing file, pausing a random time after every refusal
// (the last one included), so that writers that collided drift apart. The
// handle, or the -errno of the last refusal.
int OpenWithRetries(Program& program, const std::string& name) {
  LogFiles& files = program.platform.log_files;
  int handle = -ENOENT;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    handle = files.OpenAppend(name);
    if (handle >= 0) return handle;
    Pause(program, RandomPauseMs(program));
  }
  return handle;
}

// A file that was missing or held by another writer may be opened once its
// creator or holder lets go; a directory, a file without write access or a
// FIFO without reader stays refused however long we wait.
bool MayOpenLater(int refusal) {
  return refusal == -ENOENT || refusal == -EAGAIN || refusal == -EWOULDBLOCK;
}

// Closes before stopping: the shutdown sequence logs on the way out and must
// not find this file still locked by us.
[[noreturn]] void FailOpenFile(Program& program, int handle, int error, std::string_view place) {
  program.platform.log_files.Close(handle);
  RuntimeErrorStop(program, error, place);
}

void WriteOrStop(Program& program, int handle, std::string_view bytes) {
  int error = program.platform.log_files.Write(handle, bytes);
  if (error < 0) FailOpenFile(program, handle, -error, "log write");
}

// An end-of-file mark in the last bytes ends the file's text there: the
// mark and whatever follows it give way to the new line.
void CutAtEndMark(Program& program, int handle) {
  LogFiles& files = program.platform.log_files;
  long size = files.Size(handle);
  if (size < 0) FailOpenFile(program, handle, static_cast<int>(-size), "log size");
  long look = size < kEndMarkLook ? size : kEndMarkLook;
  if (look == 0) return;
  char tail[kEndMarkLook];
  long offset = size - look;
  long got = files.ReadAt(handle, tail, static_cast<std::size_t>(look), offset);
  if (got < 0) FailOpenFile(program, handle, static_cast<int>(-got), "log read");
  for (long i = 0; i < got; ++i) {
    if (tail[i] == kEndMark) {
      int error = files.Truncate(handle, offset + i);
      if (error < 0) FailOpenFile(program, handle, -error, "log cut");
      return;
    }
  }
}

std::string LogLine(Program& program, const ShortString& message) {
  if (message.empty()) return "\n";
  ShortString line = ProgramField(program.platform.program_path.Get());
  line += ":";
  line += FitText(message, 20, true);
  line += " at ";
  line += NowStamp(program);
  line += " (MaxAvail=";
  line += std::to_string(program.platform.heap.LargestFree());
  line += ")";
  std::string bytes = line.str();
  bytes += '\n';
  return bytes;
}

}  // namespace

void StartLogWriter(Program& program) {
  std::uint32_t seed = program.platform.clock.RandomSeed();
  // xorshift stays at 0 for ever, so a seed of 0 takes a fixed stand-in.
  program.random_state = seed != 0 ? seed : 0x9E3779B9u;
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
  // Standard output is always there: no opening, no header, and the line
  // keeps its order with the report channel's own lines.
  if (file_name.empty()) {
    ReportWrite(program, LogLine(program, message));
    return;
  }

  LogFiles& files = program.platform.log_files;
  std::string name = file_name.str();
  bool created = false;
  int handle = OpenWithRetries(program, name);
  if (handle < 0) {
    int refusal = handle;
    handle = files.Create(name);
    if (handle == -EEXIST) {
      // Somebody created it while we waited, or held it all along: append to
      // theirs, never replace it. What was there and refused all the time
      // gets no second series of waits.
      if (MayOpenLater(refusal)) handle = OpenWithRetries(program, name);
    } else {
      created = handle >= 0;
    }
  }
  if (handle < 0) {
    ScreenWriteLine(program, "Warning: Can't find and open log-file!");
    return;
  }

  if (created) {
    WriteOrStop(program, handle,
                "Created at " + NowStamp(program).str() + " by LOGGER (external proc.)\n");
    WriteOrStop(program, handle, std::string(62, '-') + "\n");
  } else if (!files.IsDevice(handle)) {
    CutAtEndMark(program, handle);
  }
  WriteOrStop(program, handle, LogLine(program, message));

  int error = files.Close(handle);
  if (error < 0) RuntimeErrorStop(program, -error, "log close");
}

}  // namespace mavik
