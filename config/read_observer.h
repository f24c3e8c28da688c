#ifndef MAVIK_CONFIG_READ_OBSERVER_H_
#define MAVIK_CONFIG_READ_OBSERVER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/short_string.h"

namespace mavik {

/// Told by the configuration readers where each entry comes from, for a
/// program that reports on a configuration. The readers take it as their
/// last argument; the waiter passes none, and nothing the readers do
/// depends on it.
class ReadObserver {
 public:
  virtual ~ReadObserver() = default;
  /// A configuration file was opened (error 0) or failed to open (-errno).
  virtual void FileOpened(const ShortString& name, bool compiled, int error) = 0;
  /// An entry went into the store: its file, its line (text file) or the
  /// byte offset of its key record (compiled file), key and value as stored.
  virtual void EntryRead(const ShortString& name, bool compiled, std::int64_t place,
                         const ShortString& key, const ShortString& value) = 0;
  /// A compiled file is damaged at the byte offset; the loader stops next.
  virtual void FileDamaged(const ShortString& name, std::int64_t offset, std::string_view what) = 0;
  /// A line of a text file was longer than the reader keeps (255
  /// characters): length is the whole line's, the rest was passed over.
  virtual void LineCut(const ShortString& /*name*/, std::int64_t /*line*/, std::size_t /*length*/) {
  }
  /// A configuration file opened but is not a regular file (what: "a FIFO",
  /// "a directory", ...) and is not read. FileOpened follows with an error,
  /// unless the start stops here (a main file).
  virtual void FileRefused(const ShortString& /*name*/, bool /*compiled*/,
                           std::string_view /*what*/) {}
  /// A configuration file that a waiter running as root does not trust
  /// (writable by others than its owner, or not root's; what: the reason,
  /// with owner and mode), told when it is unsafe for the program's own user
  /// too: run as root, or someone else could change it. A waiter running as
  /// root stops next.
  virtual void FileUnsafe(const ShortString& /*name*/, bool /*compiled*/,
                          std::string_view /*what*/) {}
};

}  // namespace mavik

#endif  // MAVIK_CONFIG_READ_OBSERVER_H_
