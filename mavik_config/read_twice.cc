/*
 * Finds what one reading of the configuration took in more than once and words a problem for it.
 * Three passes go over the same record, from the widest finding to the narrowest: files opened
 * again, a compiled main file equal to the text one, then single records found in two files. The
 * passes share a set of readings already told of, which the first two fill and the last consults,
 * so their order matters. A reading is known throughout by its index in the record's files, which
 * is also what an entry's file field holds.
 */
#include "mavik_config/read_twice.h"

#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "support/configuration_keys.h"
#include "support/text.h"

namespace mavik {

namespace {

// Puts a key constant in upper case, so that it can be compared with an entry's key by plain
// equality.
std::string Stored(const char* key) { return UpperText(ShortString(key)).str(); }

// Two names of one file: the same text, or the same file on disk.
bool SameFile(const std::string& a, const std::string& b) {
  // Equal text is enough without asking the disk, so a name still matches itself when the file is
  // gone.
  if (a == b) return true;
  std::error_code ignored;
  // With the error_code form a failed lookup throws nothing and gives false: two names that cannot
  // be looked up count as different files.
  return std::filesystem::equivalent(a, b, ignored);
}

std::string Times(std::size_t n) { return n == 2 ? "twice" : std::to_string(n) + " times"; }

// Keeps references to both arguments, so they must outlive it. Find moves the problems out and is
// meant for one call on a fresh object.
class ReadTwice {
 public:
  ReadTwice(const ReadingRecord& record, const MainFiles& main) : record_(record), main_(main) {}

  std::vector<Problem> Find() {
    FilesReadAgain();
    CompiledBesideText();
    RecordsInTwoFiles();
    return std::move(problems_);
  }

 private:
  bool IsMain(const FileRead& f) const {
    return f.compiled ? SameFile(f.name, main_.compiled) : SameFile(f.name, main_.text);
  }

  // Every file opened more than once, told once, at the entry that names it
  // again (the first that names a main file, the second that names another).
  void FilesReadAgain() {
    const std::vector<FileRead>& files = record_.files;
    for (std::size_t i = 0; i < files.size(); ++i) {
      // Later readings of a group already told of are passed over: with files A, B, A the turn of
      // index 0 collects 0 and 2, and index 2 is skipped here.
      if (files[i].error != 0 || told_.count(i)) continue;
      std::vector<std::size_t> reads{i};
      for (std::size_t j = i + 1; j < files.size(); ++j) {
        // The kind must agree too: one file read once as text and once as compiled is not a repeat
        // here.
        if (files[j].error == 0 && files[j].compiled == files[i].compiled &&
            SameFile(files[j].name, files[i].name)) {
          reads.push_back(j);
        }
      }
      if (reads.size() < 2) continue;
      told_.insert(reads.begin(), reads.end());
      const FileRead& f = files[i];
      const bool is_main = IsMain(f);
      const std::string key = Stored(f.compiled ? kLoadKey : kIncludeKey);
      std::vector<const EntryFrom*> naming;
      for (const EntryFrom& e : record_.entries) {
        if (e.key == key && SameFile(e.value, f.name)) naming.push_back(&e);
      }
      // A main file is read without any entry naming it, so the first entry that names it is
      // already the repeat. Another file needs one entry to be read at all, so its repeat is the
      // second.
      const std::size_t again = is_main ? 0 : 1;
      const std::string times = Times(reads.size());
      const std::string message =
          (is_main
               ? "the configuration " + f.name + (f.compiled ? " loads" : " includes") + " itself"
               : std::string(f.compiled ? "the load file " : "the include file ") + f.name +
                     " is named again") +
          ": the waiter reads it " + times + ", so its entries are stored " + times +
          " and every wait record in it fires " + times + " when it matches";
      if (naming.size() > again) {
        const EntryFrom& e = *naming[again];
        problems_.push_back({false, record_.PlaceOf(e), e.key + "=" + e.value, message});
      } else {
        // With too few entries naming the file, the problem is placed at the file itself, with no
        // entry text.
        problems_.push_back({false, f.name, "", message});
      }
    }
  }

  // mavik-config compile NAME.cfg NAME.cf writes the text file's entries
  // into the compiled main file beside it; the waiter then reads both.
  void CompiledBesideText() {
    const std::vector<FileRead>& files = record_.files;
    // The size of files stands for "not found yet"; only the first reading of each kind is kept.
    std::size_t compiled = files.size(), text = files.size();
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (files[i].error != 0 || !IsMain(files[i])) continue;
      if (files[i].compiled && compiled == files.size()) compiled = i;
      if (!files[i].compiled && text == files.size()) text = i;
    }
    if (compiled == files.size() || text == files.size()) return;
    std::vector<std::pair<std::string, std::string>> in_compiled, in_text;
    for (const EntryFrom& e : record_.entries) {
      if (e.file == compiled) in_compiled.emplace_back(e.key, e.value);
      if (e.file == text) in_text.emplace_back(e.key, e.value);
    }
    // The vectors compare in store order, so the same entries in another order do not count as a
    // copy. Without the empty check two files with no entries would pass as equal.
    if (in_text.empty() || in_compiled != in_text) return;
    told_.insert(compiled);
    told_.insert(text);
    problems_.push_back(
        {false, files[compiled].name, "",
         "the compiled file holds the same " + std::to_string(in_text.size()) + " entries as " +
             files[text].name +
             ": the waiter reads both, so every entry is stored twice and every wait record "
             "fires twice when it matches; keep one of the two files"});
  }

  // The same wait or cron record from two readings not told of above.
  void RecordsInTwoFiles() {
    const std::string wait = Stored(kWaitKey);
    const std::string cron = Stored(kCronKey);
    std::vector<const EntryFrom*> seen;
    for (const EntryFrom& e : record_.entries) {
      if ((e.key != wait && e.key != cron) || told_.count(e.file)) continue;
      for (const EntryFrom* before : seen) {
        // Repeats within one reading are not told, only those across readings. A record in files
        // 0, 1 and 2 gives two problems, both pointing back to file 0, since the search stops at
        // the earliest match.
        if (before->file != e.file && before->key == e.key && before->value == e.value) {
          problems_.push_back(
              {false, record_.PlaceOf(e), e.key + "=" + e.value,
               "the same " + std::string(e.key == wait ? "wait" : "cron") +
                   " record is read from " + record_.PlaceOf(*before) +
                   " already: the waiter holds it once for each reading and runs it as often "
                   "when it matches"});
          break;
        }
      }
      seen.push_back(&e);
    }
  }

  const ReadingRecord& record_;
  const MainFiles& main_;
  std::set<std::size_t> told_;  // readings told of as a whole
  std::vector<Problem> problems_;
};

}  // namespace

std::vector<Problem> ReadTwiceProblems(const ReadingRecord& record, const MainFiles& main) {
  return ReadTwice(record, main).Find();
}

}  // namespace mavik
