/*
 * Gathers what the configuration readers report into one ReadingRecord, so that a store entry can
 * be traced to the file and place it came from. ReadAsWaiter hands the record to FindConfiguration
 * as its observer, and the callbacks then fill the lists in reading order. Entries refer to files
 * by index, so files must only grow; damage moves the last file's entries to dropped.
 */
#include "mavik_config/waiter_reading.h"

#include "config/startup.h"

namespace mavik {

void ReadingRecord::FileOpened(const ShortString& name, bool compiled, int error) {
  files.push_back({name.str(), compiled, error, 0, ""});
  if (error == 0) return;
  // A refusal is told just before the failed open it causes.
  for (const std::vector<FileJudged>* told : {&refused, &unsafe}) {
    // Only the newest judgement is compared, by name and kind. If both lists match, the unsafe
    // text stands, as it is tried last.
    if (!told->empty() && told->back().name == name.view() && told->back().compiled == compiled) {
      files.back().refusal = told == &refused ? "not a regular file (" + told->back().what + ")"
                                              : "unsafe for root: " + told->back().what;
    }
  }
}

void ReadingRecord::FileRefused(const ShortString& name, bool compiled, std::string_view what) {
  refused.push_back({name.str(), compiled, std::string(what)});
}

void ReadingRecord::FileUnsafe(const ShortString& name, bool compiled, std::string_view what) {
  for (const FileJudged& f : unsafe) {
    if (f.name == name.view() && f.compiled == compiled) return;
  }
  unsafe.push_back({name.str(), compiled, std::string(what)});
}

void ReadingRecord::EntryRead(const ShortString& name, bool compiled, std::int64_t place,
                              const ShortString& key, const ShortString& value) {
  // The file being read is the last one opened under that name.
  std::size_t file = files.size();
  // Searched from the back, since a file opened twice has two records of the same name and kind.
  // If none is found, file stays at files.size(), which the record added below then makes a valid
  // index.
  for (std::size_t i = files.size(); i-- > 0;) {
    if (files[i].name == name.view() && files[i].compiled == compiled) {
      file = i;
      break;
    }
  }
  if (file == files.size()) files.push_back({name.str(), compiled, 0, 0, ""});
  ++files[file].entries;
  entries.push_back({file, place, key.str(), value.str()});
}

void ReadingRecord::FileDamaged(const ShortString& name, std::int64_t offset,
                                std::string_view what) {
  damage = DamageFound{name.str(), offset, std::string(what)};
  // The entries of this reading of the file leave the store with it.
  if (files.empty()) return;
  const std::size_t file = files.size() - 1;
  // Taken from the back and put in front, the entries keep their order: a, b, c move as c, b, a
  // and stand in dropped as a, b, c.
  while (!entries.empty() && entries.back().file == file) {
    dropped.insert(dropped.begin(), entries.back());
    entries.pop_back();
  }
  files[file].entries = 0;
}

void ReadingRecord::LineCut(const ShortString& name, std::int64_t line, std::size_t length) {
  cut_lines.emplace_back(name.str() + ":" + std::to_string(line), length);
}

std::string ReadingRecord::PlaceOf(const EntryFrom& entry) const {
  const FileRead& file = files[entry.file];
  return file.name + (file.compiled ? "@" : ":") + std::to_string(entry.place);
}

MainFiles MainFilesOf(const std::string& program_path) {
  const ShortString compiled = CompiledMainFileName(ShortString(program_path));
  return {compiled.str(), compiled.str() + "g"};
}

void ReadAsWaiter(Program& program, ReadingRecord& record) { FindConfiguration(program, &record); }

}  // namespace mavik
