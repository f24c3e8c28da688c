#include "config/byte_file.h"

#include <cerrno>

#include "config/file_admission.h"
#include "config/quiet_read.h"
#include "program/console.h"
#include "program/exit_path.h"

namespace mavik {

ByteFile::ByteFile(Program& program, ReadObserver* observer)
    : program_(program), observer_(observer) {
  Init();
}

ByteFile::~ByteFile() {
  // A destructor runs only on the way out of a stop that already ends the
  // program, or after Done: it gives the handle back without any checks, so
  // it can never start a second stop of its own.
  if (state_ != kClosed && handle_ >= 0) program_.platform.read_files->Close(handle_);
  state_ = kClosed;
  handle_ = -1;
}

void ByteFile::Init() {
  name_.clear();
  handle_ = -1;
  state_ = kClosed;
  count_ = 0;
  pos_ = 0;
}

void ByteFile::Assign(ShortString name) {
  if (state_ != kClosed) StateStop("*** File not close for assign. ***");
  // The whole name is kept: cutting a path here would open another file.
  name_ = name.str();
  state_ = kClosed;
}

void ByteFile::OpenRead(std::uint16_t& result) {
  if (state_ != kClosed) StateStop("*** File not assign for open. ***");
  // Only compiled files are read this way; a main one has been opened once
  // already by its test, which judged it as a main file.
  int handle =
      OpenConfigFile(program_, ShortString(name_), true, ConfigFileRole::kFurther, observer_);
  handle_ = handle >= 0 ? handle : -1;
  result = handle >= 0 ? 0 : static_cast<std::uint16_t>(-handle);
  pos_ = 0;
  count_ = 0;
  state_ = kOpen;
}

void ByteFile::ReadByte(std::uint8_t& byte) {
  if (state_ != kOpen) StateStop("*** File not open for reading. ***");
  if (pos_ == 0) {
    if (handle_ < 0) RuntimeErrorStop(program_, -EBADF, "compiled file read");
    // A long file must not hold off a stop until its end.
    CheckBreak(program_);
    // A reload given up reads no further: its loader sees an empty block.
    long got = QuietReadFailed(program_)
                   ? 0
                   : program_.platform.read_files->Read(handle_, buffer_, kBlockSize);
    if (got < 0 && QuietReadFails(program_, ShortString(name_),
                                  ReadErrorReason("read error", static_cast<int>(got)))) {
      got = 0;  // the reload gives up; its loader reads no further
    }
    if (got < 0) {
      // An interrupted read is a stop signal: let it end the program as one.
      CheckBreak(program_);
      RuntimeErrorStop(program_, static_cast<int>(got), "compiled file read");
    }
    if (got == 0) {
      // Read past the end: callers test AtEnd first, so this is a file that
      // shrank meanwhile. Give 0 rather than a stale byte of the last block.
      count_ = 0;
      byte = 0;
      return;
    }
    count_ = static_cast<std::uint16_t>(got);
    pos_ = 1;
  }
  byte = buffer_[pos_ - 1];
  if (pos_ == count_) {
    pos_ = 0;
  } else {
    ++pos_;
  }
}

bool ByteFile::AtEnd() {
  // Bytes still in the buffer come first; only a used-up buffer asks the
  // platform, so the file is looked at once per block.
  if (pos_ != 0) return false;
  if (state_ != kOpen || handle_ < 0) return true;
  return program_.platform.read_files->AtEnd(handle_);
}

void ByteFile::Close() {
  if (state_ == kClosed) StateStop("*** File not open for close. ***");
  int handle = handle_;
  handle_ = -1;
  state_ = kClosed;
  pos_ = 0;
  // A failed open left nothing to close.
  if (handle < 0) return;
  int error = program_.platform.read_files->Close(handle);
  if (error < 0 &&
      QuietReadFails(program_, ShortString(name_), ReadErrorReason("close error", error))) {
    return;
  }
  if (error < 0) RuntimeErrorStop(program_, error, "compiled file close");
}

void ByteFile::Done() {
  if (state_ != kClosed) Close();
}

void ByteFile::StateStop(std::string_view line) {
  ScreenWriteLine(program_, "\a\a", LineKind::kError);
  ScreenWriteLine(program_, "ERROR: (in internal program unit):", LineKind::kError);
  ScreenWriteLine(program_, line, LineKind::kError);
  ScreenWriteLine(program_, "Fatal error - program terminated!", LineKind::kError);
  ExitProgram(program_, kStopSignalCode);
}

}  // namespace mavik
