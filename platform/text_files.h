#ifndef MAVIK_PLATFORM_TEXT_FILES_H_
#define MAVIK_PLATFORM_TEXT_FILES_H_

#include <cstddef>
#include <string>

namespace mavik {

/// Text configuration files, read as raw bytes; line ends are the reader's
/// business.
class TextFiles {
 public:
  virtual ~TextFiles() = default;
  /// Opens an existing file read-only. A handle >= 0, or -errno.
  virtual int OpenRead(const std::string& name) = 0;
  /// Up to n bytes into buffer: the count, 0 at the end, or -errno.
  virtual long Read(int handle, char* buffer, std::size_t n) = 0;
  /// 0, or errno.
  virtual int Close(int handle) = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_TEXT_FILES_H_
