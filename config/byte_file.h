#ifndef MAVIK_CONFIG_BYTE_FILE_H_
#define MAVIK_CONFIG_BYTE_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "config/read_observer.h"
#include "program/program.h"
#include "support/short_string.h"

namespace mavik {

/// A file read byte by byte through a buffer of one 512-byte block. Every
/// operation called in a state it does not allow is a fatal stop (exit code
/// 255); a failed platform read is the I/O error stop.
class ByteFile {
 public:
  static constexpr std::uint16_t kBlockSize = 512;

  /// observer, if any, hears of a refused or unsafe file at the open.
  explicit ByteFile(Program& program, ReadObserver* observer = nullptr);
  /// Closes the file when it is still open; never stops the program.
  ~ByteFile();
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;

  /// Back to closed and unnamed.
  void Init();
  /// Binds the name. Only when closed.
  void Assign(ShortString name);
  /// Opens the named file read-only; result is 0 or the platform's error
  /// code. The object counts as open either way. Only when closed.
  void OpenRead(std::uint16_t& result);
  /// The next byte of the file. Only when open.
  void ReadByte(std::uint8_t& byte);
  /// True when no byte is left, neither in the buffer nor in the file.
  bool AtEnd();
  /// Only when open.
  void Close();
  /// Closes the file when it is still open.
  void Done();

 private:
  enum State : std::uint8_t { kClosed = 0, kOpen = 1 };

  [[noreturn]] void StateStop(std::string_view line);

  Program& program_;
  ReadObserver* observer_;
  std::string name_;
  int handle_ = -1;  // < 0 when the open failed or nothing is open
  std::uint8_t state_ = kClosed;
  std::uint16_t count_ = 0;  // bytes the last block read delivered
  std::uint16_t pos_ = 0;    // 1..512: next byte to hand out; 0: fetch a block
  std::uint8_t buffer_[kBlockSize] = {};
};

}  // namespace mavik

#endif  // MAVIK_CONFIG_BYTE_FILE_H_
