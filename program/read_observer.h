#ifndef MAVIK_PROGRAM_READ_OBSERVER_H_
#define MAVIK_PROGRAM_READ_OBSERVER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/short_string.h"

namespace mavik {

/// Told by the configuration readers where each entry comes from, for a
/// program that reports on a configuration. The waiter has none; nothing the
/// readers do depends on it.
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
};

}  // namespace mavik

#endif  // MAVIK_PROGRAM_READ_OBSERVER_H_
