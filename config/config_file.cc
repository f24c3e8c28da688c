#include "config/config_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/quiet_read.h"
#include "logging/log_fan_out.h"
#include "logging/log_writer.h"
#include "program/console.h"
#include "program/exit_path.h"
#include "program/store_access.h"
#include "store/block_list.h"
#include "support/configuration_keys.h"
#include "support/fields.h"
#include "support/text.h"

namespace mavik {

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kScreenWidth = 79;

// Hands out the lines of an open text file. A line ends at CR, CR LF or a
// lone LF (files written here end their lines with LF); Ctrl-Z ends the file.
class LineReader {
 public:
  LineReader(Program& program, int handle, const ShortString& name)
      : program_(program), handle_(handle), name_(name) {}

  // True when no line is left: the end of the bytes or a Ctrl-Z.
  // The length of the last line read, its dropped characters included.
  std::size_t length() const { return length_; }

  bool AtEnd() {
    int c = Peek();
    return c < 0 || c == kCtrlZ;
  }

  // The next line, at most 255 characters; the rest of a longer line is
  // skipped. The line end is taken, a Ctrl-Z is left for AtEnd to see.
  ShortString ReadLine() {
    ShortString line;
    length_ = 0;
    for (;;) {
      int c = Peek();
      if (c < 0 || c == kCtrlZ) return line;
      ++next_;
      if (c == '\r') {
        if (Peek() == '\n') ++next_;
        return line;
      }
      if (c == '\n') return line;
      line.Append(static_cast<char>(c));  // beyond 255 characters: dropped
      ++length_;
    }
  }

 private:
  // The next byte without taking it, or -1 at the end of the file.
  int Peek() {
    if (next_ == filled_) {
      if (at_end_) return -1;
      // A long file must not hold off a stop until its end.
      CheckBreak(program_);
      if (QuietReadFailed(program_)) {
        at_end_ = true;
        return -1;
      }
      long got = program_.platform.read_files->Read(handle_, buffer_, sizeof buffer_);
      if (got < 0) {
        // A reload gives up on the file, and so on the whole configuration.
        if (QuietReadFails(program_, name_, ReadErrorReason("read error", static_cast<int>(got)))) {
          at_end_ = true;
          return -1;
        }
        // An interrupted read is a stop signal: let it end the program as one.
        CheckBreak(program_);
        RuntimeErrorStop(program_, static_cast<int>(got), "config file read");
      }
      next_ = 0;
      filled_ = static_cast<std::size_t>(got);
      if (got == 0) {
        at_end_ = true;
        return -1;
      }
    }
    return static_cast<unsigned char>(buffer_[next_]);
  }

  Program& program_;
  int handle_;
  const ShortString& name_;
  char buffer_[512];
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  std::size_t length_ = 0;
  bool at_end_ = false;
};

bool ProgressOn(Program& program) {
  return !ReadingQuietly(program) && CountKey(program, kProgressKey) > 0;
}

void ShowProgress(Program& program, const ShortString& name, std::uint16_t line_number) {
  ShortString text =
      "Loading:" + name + "(" + FormatNumber(line_number, 3, 0, true) + ") " +
      FormatNumber(static_cast<double>(program.platform.heap->LargestFree()), 6, 0, true) +
      " bytes free";
  // Exactly 79 characters and back to column 1, so the next line overwrites
  // this one and the cursor never wraps on an 80-column screen.
  ScreenWrite(program, FitText(text, kScreenWidth, true).view());
  ScreenToColumnOne(program);
}

}  // namespace

// A drive prefix such as "a:" stays.
ShortString LoadLineName(const ShortString& name) {
  ShortString bare = LowerText(name);
  std::size_t cut = 0;
  for (std::size_t i = 0; i < bare.size(); ++i) {
    if (bare[i] == '\\' || bare[i] == '/') cut = i + 1;
  }
  bare.Erase(0, cut);
  return bare;
}

void ReadConfigFile(Program& program, ShortString name, ConfigFileRole role,
                    ReadObserver* observer) {
  ReadFiles& files = *program.platform.read_files;
  int handle = OpenConfigFile(program, name, false, role, observer);
  if (observer != nullptr) observer->FileOpened(name, false, handle < 0 ? handle : 0);
  if (handle < 0) {
    // A reload skips a missing include as start-up does, but a main file
    // that was there and is gone refuses it.
    if (ReadingQuietly(program)) {
      if (name == program.reload.text_main_required) {
        QuietReadFails(program, name, ReadErrorReason("cannot be opened", handle));
      }
      return;
    }
    if (CountKey(program, kLogFileKey) > 0) {
      LogToAll(program, "? Open " + name);
    } else {
      WriteLog(program, "+! Open " + name, "con");
    }
    return;
  }

  LineReader reader(program, handle, name);
  std::uint16_t line_number = 0;  // wraps like the 16-bit counter it shows
  std::int64_t lines_read = 0;    // the same, unwrapped, for an observer
  while (!reader.AtEnd()) {
    ShortString line = reader.ReadLine();
    ++line_number;
    ++lines_read;
    if (observer != nullptr && reader.length() > line.size()) {
      observer->LineCut(name, lines_read, reader.length());
    }
    if (line.empty() || line[0] == '=') continue;
    std::size_t equals = line.view().find('=');
    if (equals == std::string_view::npos) continue;

    ShortString key = UpperText(NormalizedText(ShortString(line.view().substr(0, equals))));
    ShortString value(line.view().substr(equals + 1));
    // Tested before this line's pair goes in: the line that brings the first
    // "!" shows no progress for itself.
    if (ProgressOn(program)) ShowProgress(program, name, line_number);
    if (!AppendReadText(program, name, key) || !AppendReadText(program, name, value)) break;
    if (observer != nullptr) observer->EntryRead(name, false, lines_read, key, value);
  }

  int error = files.Close(handle);
  if (QuietReadFailed(program)) return;
  if (error < 0 && QuietReadFails(program, name, ReadErrorReason("close error", error))) return;
  if (error < 0) RuntimeErrorStop(program, error, "config file close");
  if (ReadingQuietly(program)) return;

  WriteLog(program, "< load " + LoadLineName(name), LastListedLogFile(program));

  if (ProgressOn(program)) {
    ScreenWrite(program, std::string(kScreenWidth, ' '));
    ScreenToColumnOne(program);
    ScreenWriteLine(program, FitText("Cfg-file " + name + " loaded.", kScreenWidth, false).view());
  }
}

}  // namespace mavik
