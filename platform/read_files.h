#ifndef MAVIK_PLATFORM_READ_FILES_H_
#define MAVIK_PLATFORM_READ_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace mavik {

/// What an opened configuration file is, as the system tells it.
struct FileFacts {
  enum class Kind { kRegular, kFifo, kDevice, kOther };
  Kind kind = Kind::kRegular;
  /// False where files have no owner and mode bits to judge (Windows).
  bool has_owner = false;
  std::uint32_t owner = 0;     // the user id
  std::string owner_name;      // empty when the system knows no name for it
  bool owner_is_self = false;  // the owner is the user the program runs as
  std::uint32_t mode = 0;      // the permission bits
};

/// Configuration files, text and compiled alike, read as raw bytes: line ends
/// and records are the readers' business.
class ReadFiles {
 public:
  virtual ~ReadFiles() = default;
  /// Opens an existing file read-only without ever waiting: a FIFO without a
  /// writer or a device opens at once, and never becomes the controlling
  /// terminal. A handle >= 0, or -errno (-EISDIR for a directory).
  virtual int OpenRead(const std::string& name) = 0;
  /// What the opened file is (the file itself, not a link to it). 0, or
  /// -errno.
  virtual int Describe(int handle, FileFacts& facts) = 0;
  /// True when the program runs with root's rights (effective user id 0);
  /// never on Windows.
  virtual bool RunsAsRoot() = 0;
  /// Up to n bytes into buffer: the count, 0 at the end, or -errno (-EINTR
  /// when a stop signal cut a wait short).
  virtual long Read(int handle, void* buffer, std::size_t n) = 0;
  /// True when the read position is at the end of the file (or on error).
  virtual bool AtEnd(int handle) = 0;
  /// 0, or -errno.
  virtual int Close(int handle) = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_READ_FILES_H_
