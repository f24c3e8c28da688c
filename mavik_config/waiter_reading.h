#ifndef MAVIK_MAVIK_CONFIG_WAITER_READING_H_
#define MAVIK_MAVIK_CONFIG_WAITER_READING_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/read_observer.h"
#include "program/program.h"
#include "support/short_string.h"

namespace mavik {

/// One configuration file as the readers met it.
struct FileRead {
  std::string name;
  bool compiled = false;
  int error = 0;  // -errno when it did not open
  int entries = 0;
  std::string refusal;  // why the readers would not read it, when they refused it
};

/// A configuration file the readers refused or judged unsafe for root.
struct FileJudged {
  std::string name;
  bool compiled = false;
  std::string what;
};

/// One store entry and where it came from: a line of a text file or the byte
/// offset of its key record in a compiled file.
struct EntryFrom {
  std::size_t file = 0;  // into files
  std::int64_t place = 0;
  std::string key;
  std::string value;
};

struct DamageFound {
  std::string file;
  std::int64_t offset = 0;
  std::string what;
};

/// Everything the readers told while the configuration was read.
class ReadingRecord final : public ReadObserver {
 public:
  void FileOpened(const ShortString& name, bool compiled, int error) override;
  void EntryRead(const ShortString& name, bool compiled, std::int64_t place, const ShortString& key,
                 const ShortString& value) override;
  void FileDamaged(const ShortString& name, std::int64_t offset, std::string_view what) override;
  void LineCut(const ShortString& name, std::int64_t line, std::size_t length) override;
  void FileRefused(const ShortString& name, bool compiled, std::string_view what) override;
  void FileUnsafe(const ShortString& name, bool compiled, std::string_view what) override;

  std::vector<FileRead> files;
  std::vector<EntryFrom> entries;  // in store order
  std::optional<DamageFound> damage;
  // The whole entries of a damaged file before its damage: the loader takes
  // them out of the store again, so they are kept here apart.
  std::vector<EntryFrom> dropped;
  /// Lines longer than the reader keeps: "FILE:LINE" and the whole length.
  std::vector<std::pair<std::string, std::size_t>> cut_lines;
  // Not regular files, never read; and files a waiter running as root does
  // not read (each once, however often it was opened).
  std::vector<FileJudged> refused;
  std::vector<FileJudged> unsafe;

  /// "FILE:LINE" or "FILE@OFFSET" of an entry.
  std::string PlaceOf(const EntryFrom& entry) const;
};

/// The main file names of a program path, as the waiter derives them.
struct MainFiles {
  std::string compiled;
  std::string text;
};
MainFiles MainFilesOf(const std::string& program_path);

/// Reads the configuration as the waiter started by the program's path would
/// (compiled main file, text main file, includes, loads, echo and command
/// lines on the program's quiet services). A stop while reading goes to the
/// program end and does not come back.
void ReadAsWaiter(Program& program, ReadingRecord& record);

}  // namespace mavik

#endif  // MAVIK_MAVIK_CONFIG_WAITER_READING_H_
