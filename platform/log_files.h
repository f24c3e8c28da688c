#ifndef MAVIK_PLATFORM_LOG_FILES_H_
#define MAVIK_PLATFORM_LOG_FILES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace mavik {

/// Shared log files and devices. A log file is held under an exclusive lock
/// from its opening to its closing, so writers that share it never interleave.
/// The empty name (standard output) is not handled here: it goes to the
/// report channel of the terminal.
class LogFiles {
 public:
  virtual ~LogFiles() = default;
  /// Opens an existing file for appending and locks it, without blocking.
  /// "con", "nul" (any case, optional ':'), character devices and FIFOs open
  /// as devices. A handle >= 0, or -errno (missing, locked, directory, no
  /// write access: all a refused attempt).
  virtual int OpenAppend(const std::string& name) = 0;
  /// Creates a new file (never replaces one), locked. A handle, or -errno;
  /// -EEXIST when somebody else created it meanwhile.
  virtual int Create(const std::string& name) = 0;
  /// True when the handle is a device: not positioned, no header.
  virtual bool IsDevice(int handle) = 0;
  /// The file's size in bytes, or -errno.
  virtual long Size(int handle) = 0;
  /// Reads up to n bytes at offset into buffer: the count, or -errno.
  virtual long ReadAt(int handle, char* buffer, std::size_t n, long offset) = 0;
  /// Cuts the file to size bytes. 0, or -errno.
  virtual int Truncate(int handle, long size) = 0;
  /// Writes the bytes with one write call. 0, or -errno.
  virtual int Write(int handle, std::string_view bytes) = 0;
  /// Closes and unlocks. 0, or -errno.
  virtual int Close(int handle) = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_LOG_FILES_H_
