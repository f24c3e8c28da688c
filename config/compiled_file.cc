#include "config/compiled_file.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "config/byte_file.h"
#include "program/console.h"
#include "program/exit_path.h"
#include "program/store_access.h"
#include "store/block_list.h"

namespace mavik {

namespace {

// A record holds one stored text: a length byte k and k characters, so its
// length field is k + 1, between 1 and 256.
constexpr std::uint16_t kMaxRecord = 256;

struct Record {
  std::uint16_t length = 0;
  std::uint8_t bytes[kMaxRecord] = {};
};

// The file is not what the loader can take. Named on the screen, then the
// same stop as a file that does not open: what was loaded before stays in
// the store for the shutdown sequence, the broken part never reaches it.
[[noreturn]] void BrokenFileStop(Program& program, const ShortString& name, std::string_view what) {
  std::string line = "Compiled configuration file " + name.str() + ": ";
  line += what;
  line += '\a';
  ScreenWriteLine(program, line);
  FatalMemoryOrIoError(program);
}

std::uint8_t NextByte(Program& program, ByteFile& file, const ShortString& name) {
  if (file.AtEnd()) BrokenFileStop(program, name, "ends inside a record.");
  std::uint8_t byte = 0;
  file.ReadByte(byte);
  return byte;
}

void ReadRecord(Program& program, ByteFile& file, const ShortString& name, Record& record) {
  std::uint8_t low = NextByte(program, file, name);
  std::uint8_t high = NextByte(program, file, name);
  record.length = static_cast<std::uint16_t>(low | (high << 8));
  if (record.length == 0 || record.length > kMaxRecord) {
    BrokenFileStop(program, name, "bad record length.");
  }
  for (std::uint16_t i = 0; i < record.length; ++i) {
    record.bytes[i] = NextByte(program, file, name);
  }
  if (record.bytes[0] + 1 != record.length) {
    BrokenFileStop(program, name, "record length does not match its text.");
  }
}

}  // namespace

void LoadCompiledFile(Program& program, ShortString name) {
  ByteFile file(program);
  file.Assign(name);
  std::uint16_t result = 0;
  file.OpenRead(result);
  if (result != 0) FatalMemoryOrIoError(program);

  // Records are taken a key and its value at a time and appended only when
  // both are whole, so a broken file can never leave a key without its value
  // and shift every later entry of the store out of step.
  Record key;
  Record value;
  while (!file.AtEnd()) {
    ReadRecord(program, file, name, key);
    if (file.AtEnd()) BrokenFileStop(program, name, "ends after a key without its value.");
    ReadRecord(program, file, name, value);
    AppendOrFail(program, program.store, key.bytes, key.length);
    AppendOrFail(program, program.store, value.bytes, value.length);
  }
  file.Close();
  file.Done();
}

}  // namespace mavik
