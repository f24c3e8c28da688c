#ifndef MAVIK_PLATFORM_READ_FILES_H_
#define MAVIK_PLATFORM_READ_FILES_H_

#include <cstddef>
#include <string>

namespace mavik {

/// Configuration files, text and compiled alike, read as raw bytes: line ends
/// and records are the readers' business.
class ReadFiles {
 public:
  virtual ~ReadFiles() = default;
  /// Opens an existing file read-only. A handle >= 0, or -errno.
  virtual int OpenRead(const std::string& name) = 0;
  /// Up to n bytes into buffer: the count, 0 at the end, or -errno.
  virtual long Read(int handle, void* buffer, std::size_t n) = 0;
  /// True when the read position is at the end of the file (or on error).
  virtual bool AtEnd(int handle) = 0;
  /// 0, or -errno.
  virtual int Close(int handle) = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_READ_FILES_H_
