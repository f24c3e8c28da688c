#include "config/compiled_file.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "config/byte_file.h"
#include "config/compiled_file_format.h"
#include "config/quiet_read.h"
#include "program/console.h"
#include "program/exit_path.h"
#include "program/store_access.h"
#include "store/block_list.h"

namespace mavik {

namespace {

struct Record {
  std::uint16_t length = 0;
  std::uint8_t bytes[kMaxRecordLength] = {};
};

// One file being loaded, and how many store nodes there were before it. The
// bytes taken so far give the offset that a report on the file names.
struct Load {
  Program& program;
  ReadObserver* observer;
  ByteFile& file;
  const ShortString& name;
  std::int32_t nodes_before;
  std::int64_t offset = 0;        // of the next byte
  std::int64_t record_start = 0;  // of the record being read
  bool given_up = false;          // during a reload, once it failed
};

ShortString RecordText(const Record& record) {
  return ShortString(std::string_view(reinterpret_cast<const char*>(record.bytes + 1),
                                      static_cast<std::size_t>(record.length - 1)));
}

// The file is not what the loader can take. Its records read so far are
// taken out again: a file the program calls damaged contributes nothing
// (the shutdown sequence must not show, run or log to entries of it). Then
// it is named on the screen, and the same stop as a file that does not open.
// During a reload the file refuses the reload instead, and reading ends.
void BrokenFileStop(Load& load, std::string_view what) {
  Program& program = load.program;
  if (load.observer != nullptr) load.observer->FileDamaged(load.name, load.record_start, what);
  if (QuietReadFails(program, load.name, ShortString("damaged, ") + what)) {
    load.given_up = true;
    return;
  }
  for (std::int32_t k = Count(program.store); k > load.nodes_before; --k) {
    Delete(program, program.store, k);
  }
  std::string line = "Compiled configuration file " + load.name.str() + ": ";
  line += what;
  line += '\a';
  ScreenWriteLine(program, line, LineKind::kError);
  FatalMemoryOrIoError(program);
}

std::uint8_t NextByte(Load& load) {
  if (QuietReadFailed(load.program)) load.given_up = true;
  if (load.given_up) return 0;
  if (load.file.AtEnd()) {
    BrokenFileStop(load, "ends inside a record.");
    return 0;
  }
  std::uint8_t byte = 0;
  load.file.ReadByte(byte);
  ++load.offset;
  return byte;
}

void ReadRecord(Load& load, Record& record) {
  load.record_start = load.offset;
  std::uint8_t low = NextByte(load);
  std::uint8_t high = NextByte(load);
  record.length = DecodeRecordLength(low, high);
  if (load.given_up) return;
  if (!RecordLengthFits(record.length)) {
    BrokenFileStop(load, "bad record length.");
    return;
  }
  for (std::uint16_t i = 0; i < record.length; ++i) record.bytes[i] = NextByte(load);
  if (!load.given_up && !RecordHoldsOneText(record.bytes, record.length)) {
    BrokenFileStop(load, "record length does not match its text.");
  }
}

}  // namespace

void LoadCompiledFile(Program& program, ShortString name, ReadObserver* observer) {
  ByteFile file(program, observer);
  file.Assign(name);
  std::uint16_t result = 0;
  file.OpenRead(result);
  if (observer != nullptr) observer->FileOpened(name, true, -result);
  if (result != 0 && QuietReadFails(program, name, ReadErrorReason("cannot be opened", result))) {
    file.Done();
    return;
  }
  if (result != 0) FatalMemoryOrIoError(program);

  // Records are taken a key and its value at a time and appended only when
  // both are whole, so a file cut short can never leave a key without its
  // value and shift every later entry of the store out of step.
  Load load{program, observer, file, name, Count(program.store)};
  Record key;
  Record value;
  while (!file.AtEnd() && !QuietReadFailed(program)) {
    const std::int64_t key_offset = load.offset;
    ReadRecord(load, key);
    if (file.AtEnd()) {
      load.record_start = key_offset;
      BrokenFileStop(load, "ends after a key without its value.");
      break;
    }
    ReadRecord(load, value);
    if (load.given_up) break;
    if (!AppendReadBytes(program, name, key.bytes, key.length) ||
        !AppendReadBytes(program, name, value.bytes, value.length)) {
      break;
    }
    if (observer != nullptr) {
      observer->EntryRead(name, true, key_offset, RecordText(key), RecordText(value));
    }
  }
  file.Close();
  file.Done();
}

}  // namespace mavik
