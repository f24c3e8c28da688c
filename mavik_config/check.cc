/*
 * Judges a configuration that has already been read. CheckConfiguration takes the loaded program,
 * the record of the reading and the reader's stop code, lets one Checker go through them and
 * returns a sorted CheckReport. Checker::Run fixes the order of the passes, which share the record
 * and a few sets: keys are collected before keys and references are judged, and badly edged file
 * names are noted before log files are tried. Passes that make sense only for a complete reading
 * run only when the stop code is 0. CheckText and CheckJson render the same report.
 */
#include "mavik_config/check.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "mavik_config/cron_records.h"
#include "mavik_config/fleet_check.h"
#include "mavik_config/json.h"
#include "mavik_config/nothing_to_wait_for.h"
#include "mavik_config/percent_signs.h"
#include "mavik_config/problem_order.h"
#include "mavik_config/read_twice.h"
#include "metrics/address.h"
#include "metrics/start_metrics.h"
#include "patterns/civil_moment.h"
#include "patterns/next_window.h"
#include "patterns/pattern_problems.h"
#include "patterns/wait_pattern.h"
#include "platform/command_search.h"
#include "platform/error_text.h"
#include "platform/heap_arena.h"
#include "platform/server_sockets.h"
#include "platform/services.h"
#include "program/clock_dependence.h"
#include "program/exit_path.h"
#include "program/parallel_switch.h"
#include "program/record_entries.h"
#include "program/store_access.h"
#include "store/block_list.h"
#include "store/references.h"
#include "support/configuration_keys.h"
#include "support/number.h"
#include "support/text.h"

namespace mavik {

namespace {

// What the waiter does on the mistakes that stop it at start.
std::string StopsWithMemoryCode() {
  return " (the waiter stops with exit code " + std::to_string(kMemoryOrIoErrorCode) + ")";
}

namespace fs = std::filesystem;

// A key as the store holds it, as the readers tell its entries.
std::string Stored(const char* key) { return UpperText(ShortString(key)).str(); }
// A pass takes about 100 ms: a window shorter than that may fall between two.
constexpr std::int64_t kPassHundredths = 10;
// Big enough for the run counters of every record a file can bring.
constexpr std::size_t kMeasuringHeap = 16 * 1024 * 1024;

std::string Reason(int error) { return ErrorText(error); }

std::string EntryText(const EntryFrom& e) { return e.key + "=" + e.value; }

// The number of single-character insertions, deletions and replacements that turn a into b, worked
// out with one row of the usual table. Two swapped neighbours cost two: "WIAT" against "WAIT"
// gives 2. An empty a gives the length of b, and the other way round.
int Distance(const std::string& a, const std::string& b) {
  std::vector<int> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // At this point row[j] still belongs to the previous character of a and row[j - 1] already
      // to this one. The old row[j] must be saved before it is overwritten, since it is the
      // diagonal of the next column.
      const int up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// The references of a raw value that name a key, as the store's expansion
// reads them.
struct ValueReference {
  std::string name;
  std::int32_t index = 1;  // 0 for one that fits no entry number
  // The number for messages; it stays readable when index is 0 because the number fits no entry.
  std::string index_text;
};
// Plain text between references is passed over, and so is a reference with an empty name, which
// names no key. The order of the value is kept and a key named twice appears twice.
std::vector<ValueReference> ReferencesOf(const std::string& value) {
  std::vector<ValueReference> references;
  ReferenceScanner scanner(value);
  ValuePiece piece;
  while (scanner.Next(piece)) {
    if (!piece.is_reference || piece.reference.name.empty()) continue;
    const Reference& r = piece.reference;
    // A very large number can print with some 300 digits. snprintf cuts it to this buffer, which
    // shortens only the text shown in a message, not the index that is compared.
    char number[64];
    std::snprintf(number, sizeof number, "%.0f", r.number);
    references.push_back(
        {r.name.str(), r.Index(), r.IndexFits() ? std::to_string(r.Index()) : std::string(number)});
  }
  return references;
}

// True for a first word that must not be looked up as a program file. Besides the interpreter's
// own commands these are words such as "LANG=C", ">out" or "$TOOL", whose meaning is settled only
// when the interpreter runs the line.
bool IsShellWord(const std::string& word) {
  if (IsInterpreterCommand(word)) return true;
  // An assignment or a redirection in front: the interpreter's business.
  return word.find('=') != std::string::npos || word.find('>') != std::string::npos ||
         word.find('<') != std::string::npos || word.find('$') != std::string::npos;
}

// Whole seconds and the rest are printed apart, so 5 gives "0.05 s" and 1234 gives "12.34 s". The
// length must not be negative, or the sign would land in both parts.
std::string Seconds(std::int64_t hundredths) {
  char text[64];
  std::snprintf(text, sizeof text, "%lld.%02lld s", static_cast<long long>(hundredths / 100),
                static_cast<long long>(hundredths % 100));
  return text;
}

// Meant for one Run: its sets start empty and are only added to. It holds references to the
// program, platform, record and report, so all four must outlive it, and problems go straight into
// the caller's report.
class Checker {
 public:
  Checker(Program& program, QuietPlatform& quiet, const ReadingRecord& record, CheckReport& report)
      : program_(program), quiet_(quiet), record_(record), report_(report) {}

  // The order matters in two places: CollectKeys fills the sets that CheckKeys and CheckReferences
  // look into, and CheckLines fills blank_edged_, which CheckLogFiles uses to stay quiet about
  // names already told. Passes without a test of stop_code also run on a partly read configuration
  // and judge what was stored until then.
  void Run(int stop_code, const MainFiles& main) {
    CheckFileAdmission(stop_code, main);
    CheckFiles(stop_code, main);
    CheckLines();
    if (stop_code == 0) CheckStartMemory();
    CollectKeys();
    CheckKeys(main);
    CheckReferences();
    for (const EntryFrom& e : record_.entries) {
      if (const std::optional<LonePercent> lone = FindLonePercent(e.value)) {
        AddFor(false, e, LonePercentMessage(*lone));
      }
    }
    for (Problem& p : ReadTwiceProblems(record_, main)) report_.problems.push_back(std::move(p));
    if (stop_code == 0) {
      // Asked only after a complete reading: after a stop, wait or cron records may simply not
      // have been reached, and a count of 0 would prove nothing.
      if (std::optional<Problem> p = NothingToWaitFor(
              record_, main, CountKey(program_, kWaitKey) + CountKey(program_, kCronKey))) {
        report_.problems.push_back(std::move(*p));
      }
    }
    CheckWaitRecords();
    CheckCronRecords();
    CheckCommands(kCommandKey);
    CheckCommands(kByeCommandKey);
    CheckLogFiles();
    CheckMetrics();
    CheckParallel();
    if (stop_code == 0) CheckReloadRoom();
  }

 private:
  // A reload (SIGUSR2, or watch! after a change) reads the new configuration
  // beside the running one, in the same heap.
  void CheckReloadRoom() {
    // Exactly half still passes: with a capacity of 1000, 500 bytes used are quiet and 501 are
    // told. Doubling the use rather than halving the capacity keeps an odd capacity from being
    // rounded.
    if (report_.heap_used * 2 <= report_.heap_capacity) return;
    Add(false, "", "",
        "the configuration takes more than half of the heap: a reload (SIGUSR2, or watch! "
        "after a change) of one as large is refused for memory");
  }

  // An empty place or entry marks a problem that belongs to no single line, such as a heap that is
  // too small; CheckText then leaves that part out.
  void Add(bool error, std::string place, std::string entry, std::string message) {
    report_.problems.push_back({error, std::move(place), std::move(entry), std::move(message)});
  }
  // The entry is shown as it was read, with its references unexpanded, so that it can be found
  // again in the file.
  void AddFor(bool error, const EntryFrom& e, std::string message) {
    Add(error, record_.PlaceOf(e), EntryText(e), std::move(message));
  }

  // The n-th (from 1) entry of a key in store order, as the readers told it.
  const EntryFrom* NthEntry(const std::string& key, std::int32_t n) const {
    // The key must be in its stored form, since it is compared letter for letter; callers pass
    // Stored(key). In the entries A, B, A the second A is the third entry. Null means the record
    // holds fewer than n, so every caller tests for it before using the pointer.
    std::int32_t seen = 0;
    for (const EntryFrom& e : record_.entries) {
      if (e.key == key && ++seen == n) return &e;
    }
    return nullptr;
  }

  // stop_told keeps track of whether some problem already explains a stop code other than 0. Only
  // if none does is a general message added at the end, so that one stop is not told twice under
  // different causes. A new message that explains a stop must set it.
  void CheckFiles(int stop_code, const MainFiles& main) {
    bool stop_told = AdmissionStop(stop_code);
    for (const FileRead& f : record_.files) {
      if (f.error == 0 || AdmissionTells(f, stop_code, main)) continue;
      if (f.compiled) {
        Add(true, f.name, "",
            "the compiled file named by a load entry cannot be opened: " + Reason(f.error) +
                StopsWithMemoryCode());
        stop_told = true;
      } else if (f.name == main.text) {
        // A compiled main file alone is a whole configuration; the waiter
        // only notes the missing text file in the log.
        const bool compiled_read = !record_.files.empty() && record_.files[0].compiled &&
                                   record_.files[0].name == main.compiled &&
                                   record_.files[0].error == 0;
        Add(!compiled_read, f.name, "",
            "the configuration cannot be read: " + Reason(f.error) +
                (compiled_read ? " (the compiled file " + main.compiled + " is read alone)" : ""));
      } else {
        Add(false, f.name, "", "the include file cannot be read: " + Reason(f.error));
      }
    }
    if (record_.damage) {
      const DamageFound& d = *record_.damage;
      std::string what = d.what;
      // The text goes on with a bracketed remark, so a full stop at its end is dropped first.
      if (!what.empty() && what.back() == '.') what.pop_back();
      Add(true, d.file + "@" + std::to_string(d.offset), "",
          "damaged compiled file: " + what + StopsWithMemoryCode());
      stop_told = true;
    }
    // The waiter passes over a compiled main file that does not open without
    // a word; one that is there is surely meant to be read.
    std::error_code ignored;
    // Being first in the record is enough here, whatever its error: a compiled main file recorded
    // with an error has been told by the loop above or by CheckFileAdmission. The warning below is
    // therefore left for a file that exists without standing first in the record.
    const bool compiled_opened = !record_.files.empty() && record_.files[0].compiled &&
                                 record_.files[0].name == main.compiled;
    if (!compiled_opened && std::filesystem::exists(main.compiled, ignored)) {
      Add(false, main.compiled, "",
          "the compiled file is there but cannot be opened for reading: the waiter skips it "
          "without a word");
    }
    // The memory code also stands for a load file that cannot be opened and for a damaged compiled
    // file. With neither of them told, what remains is a heap that ran out, and the last entry
    // recorded shows how far the reading came.
    if (stop_code == kMemoryOrIoErrorCode && !stop_told) {
      std::string where;
      if (!record_.entries.empty()) {
        where = " (memory ran out after " + record_.PlaceOf(record_.entries.back()) + ")";
      }
      Add(true, "", "",
          "the configuration does not fit the " + std::to_string(report_.heap_capacity) +
              "-byte heap: the waiter stops with exit code " +
              std::to_string(kMemoryOrIoErrorCode) + where);
    } else if (stop_code != 0 && !stop_told) {
      Add(true, "", "",
          "reading stopped with exit code " + std::to_string(stop_code) + LastReportLine());
    }
  }

  // What the reader keeps of a line differs from what the file says: a long
  // line cut, a byte-order mark glued to the first key, a NUL byte, blanks
  // that become part of a file name.
  void CheckLines() {
    for (const auto& [place, length] : record_.cut_lines) {
      Add(false, place, "",
          "the line is " + std::to_string(length) +
              " characters long; the reader keeps only its first 255 and passes over the "
              "rest: split the value over keys with %references%");
    }
    for (const EntryFrom& e : record_.entries) {
      // The mark is three bytes long, so the key is shown from its fourth byte on. CheckKeys
      // passes over such a key, which would otherwise be told a second time as unknown.
      if (HasByteOrderMark(e.key)) {
        AddFor(false, e,
               "the file begins with a UTF-8 byte-order mark (bytes EF BB BF), which the "
               "waiter reads as part of the first key: key " +
                   e.key.substr(3) + " is never found; save the file without the mark");
      }
      // The key is looked at before the value, and the first NUL found ends the search, so an
      // entry gets at most one such warning. The column counts from 1 over the whole line: with
      // the key LOG and a NUL at offset 2 of the value it is 2 + 1 + 3 + 1 = 7.
      for (const std::string* text : {&e.key, &e.value}) {
        const std::size_t nul = text->find('\0');
        if (nul == std::string::npos) continue;
        std::string message = "a NUL byte (code 0) at column " +
                              std::to_string(nul + 1 + (text == &e.value ? e.key.size() + 1 : 0)) +
                              " of the line";
        if (text == &e.value && IsNameKey(e.key)) {
          message += ": no file can be named so, and every " +
                     std::string(e.key == Stored(kLogFileKey)
                                     ? "log line costs the waiter its 25 attempts "
                                       "(about 6 s) and is lost"
                                     : "reading of it fails");
        } else {
          message += ": the value ends there for every command and file name it reaches";
        }
        AddFor(false, e, message);
        break;
      }
      if (IsNameKey(e.key) && !e.value.empty() &&
          (IsBlank(e.value.front()) || IsBlank(e.value.back()))) {
        // A value made of blanks alone shrinks to nothing here; the test for empty comes first in
        // both loops because front and back may not be called on an empty string.
        std::string bare = e.value;
        while (!bare.empty() && IsBlank(bare.front())) bare.erase(0, 1);
        while (!bare.empty() && IsBlank(bare.back())) bare.pop_back();
        AddFor(false, e,
               "the blanks around the file name are part of it: the waiter uses the name \"" +
                   e.value + "\", not \"" + bare + "\"; write " +
                   LowerText(ShortString(e.key)).str() + "=" + bare);
        // Kept by address, so that CheckLogFiles, which finds the same entry through NthEntry,
        // does not add a second warning about a file that seems to be missing.
        blank_edged_.insert(&e);
      }
    }
  }
  // Searching backwards from position 0 can match only at the very start, so this is a plain test
  // for a prefix. A mark further inside a key does not count.
  static bool HasByteOrderMark(const std::string& key) { return key.rfind("\xEF\xBB\xBF", 0) == 0; }
  static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
  // Keys whose values are file names, taken as they stand.
  static bool IsNameKey(const std::string& key) {
    return key == Stored(kLogFileKey) || key == Stored(kIncludeKey) || key == Stored(kLoadKey);
  }

  // What the waiter takes from the heap before its first pass, beyond the
  // store: a run counter for every wait record. The waiter's own append on
  // the heap as the reading left it tells whether they fit; the same on a
  // heap without bound tells what they take.
  void CheckStartMemory() {
    const std::int32_t records = CountRecords(program_.store);
    if (records <= 0) return;
    // Taken before the trial counters are added, because the message compares their need with what
    // loading left.
    const std::size_t free_after_loading = quiet_.heap.TotalFree();
    BlockList counters;
    std::int32_t given = 0;
    while (given < records && AppendRunCounter(quiet_.heap, counters)) ++given;
    // Given back whether or not they all fitted, so that the trial leaves no counters behind for
    // the passes that follow.
    Clear(quiet_.heap, counters);
    if (given == records) return;
    // The first heap stops at the first counter that does not fit and so cannot tell the whole
    // need. The same appends on a far larger heap can, as the difference between its free bytes
    // before and after.
    ArenaHeap unbounded(kMeasuringHeap);
    const std::size_t empty = unbounded.TotalFree();
    BlockList all;
    for (std::int32_t k = 0; k < records; ++k) AppendRunCounter(unbounded, all);
    const std::size_t need = empty - unbounded.TotalFree();
    Clear(unbounded, all);
    // With 4200 bytes free, a need of 5000 is 800 bytes short. A need of 4000 would have fitted by
    // its sum, so there the free bytes must lie in pieces that are too small.
    std::string shortfall = need > free_after_loading
                                ? std::to_string(need - free_after_loading) + " bytes short"
                                : "its free bytes lie in pieces too small for them";
    Add(true, "", "",
        "the run counters of the " + std::to_string(records) + " wait records take " +
            std::to_string(need) + " bytes of the heap and " + std::to_string(free_after_loading) +
            " are left after loading (" + shortfall +
            "): the waiter stops at start with exit code " + std::to_string(kMemoryOrIoErrorCode) +
            "; use fewer or shorter entries");
  }

  // How the waiter admits its files: what is not a regular file, a main file
  // that is there but cannot be read, what root would not trust.
  bool IsMain(const FileRead& f, const MainFiles& main) const {
    // The kind chooses which main name counts: a text file that bears the compiled main file's
    // name is not a main file.
    return f.compiled ? f.name == main.compiled : f.name == main.text;
  }
  // Both codes come from the admission of files, so CheckFiles starts out taking such a stop as
  // explained.
  bool AdmissionStop(int stop_code) const {
    return stop_code == kUnreadableConfigurationCode || stop_code == kUnsafeConfigurationCode;
  }
  // Files that CheckFileAdmission reports, and no one else.
  bool AdmissionTells(const FileRead& f, int stop_code, const MainFiles& main) const {
    // CheckFiles leaves out what this accepts. It has to stay in step with the cases
    // CheckFileAdmission reports, or a file would be told twice or not at all.
    return !f.refusal.empty() || (stop_code == kUnreadableConfigurationCode && IsMain(f, main));
  }
  // The include or load entry that names a further file, for its place.
  const EntryFrom* EntryNaming(const std::string& name, bool compiled) const {
    // The value is compared as it was read, and the first matching entry wins when several name
    // the same file. Null is the ordinary answer for a main file, which no entry needs to name;
    // AddForFile then uses the file's own name as the place.
    for (const EntryFrom& e : record_.entries) {
      if (e.key == Stored(compiled ? kLoadKey : kIncludeKey) && e.value == name) return &e;
    }
    return nullptr;
  }
  void AddForFile(bool error, const std::string& name, bool compiled, std::string message) {
    if (const EntryFrom* e = EntryNaming(name, compiled)) {
      AddFor(error, *e, std::move(message));
    } else {
      Add(error, name, "", std::move(message));
    }
  }
  static std::string FileWords(bool is_main, bool compiled) {
    if (is_main) return compiled ? "the compiled configuration" : "the configuration";
    return compiled ? "the load file" : "the include file";
  }
  // Goes through two lists. The first holds the files that failed to be read, of which only those
  // that are not regular files and the unreadable main files are told here; CheckFiles tells the
  // rest. The second holds the files judged unsafe, which may well have been read.
  void CheckFileAdmission(int stop_code, const MainFiles& main) {
    const std::string stops_unreadable =
        " (the waiter stops with exit code " + std::to_string(kUnreadableConfigurationCode) + ")";
    for (const FileRead& f : record_.files) {
      if (f.error == 0) continue;
      const bool is_main = IsMain(f, main);
      const std::string what = FileWords(is_main, f.compiled);
      if (f.refusal.rfind("not a regular file", 0) == 0) {
        // The refusal only says that the file was turned away; what it is instead stands in the
        // judged list, found by name and kind together because one name can be used as both. If
        // several match, the last is taken.
        const FileJudged* refused = nullptr;
        for (const FileJudged& r : record_.refused) {
          if (r.name == f.name && r.compiled == f.compiled) refused = &r;
        }
        std::string message = what + " " + f.name + " is " +
                              (refused ? refused->what : "not a regular file") +
                              ", not a regular file: ";
        if (is_main) {
          AddForFile(true, f.name, f.compiled, message + "it is never read" + stops_unreadable);
        } else if (f.compiled) {
          AddForFile(true, f.name, f.compiled,
                     message + "it is never read" + StopsWithMemoryCode());
        } else {
          AddForFile(false, f.name, f.compiled, message + "the waiter passes over it");
        }
      } else if (is_main && stop_code == kUnreadableConfigurationCode) {
        Add(true, f.name, "",
            what + " " + f.name + " is there but cannot be read: " + Reason(f.error) +
                stops_unreadable);
      }
    }
    // The severity of an unsafe file hangs on this: the same finding is an error for root, where
    // the waiter would stop, and a warning for any other user, where it would run.
    const bool as_root = program_.platform.read_files->RunsAsRoot();
    for (const FileJudged& u : record_.unsafe) {
      const bool is_main = u.compiled ? u.name == main.compiled : u.name == main.text;
      AddForFile(
          as_root, u.name, u.compiled,
          FileWords(is_main, u.compiled) + " " + u.name + " is " + u.what +
              (as_root ? ": the waiter stops with exit code " +
                             std::to_string(kUnsafeConfigurationCode) + " when run as root, as here"
                       : ": another user can change what the waiter runs; run as "
                         "root, it stops with exit code " +
                             std::to_string(kUnsafeConfigurationCode)));
    }
  }

  // The runtime error line of a stop, when the exit path wrote one.
  std::string LastReportLine() const {
    // Line ends at the back are removed first, since otherwise the last line would come out empty.
    // A report of "x\r\nRuntime error 7\r\n" gives ": Runtime error 7"; when the last line starts
    // in another way the result is empty, and the message simply ends after the exit code.
    std::string text = quiet_.terminal.report;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::size_t cut = text.rfind('\n');
    text = cut == std::string::npos ? text : text.substr(cut + 1);
    return text.rfind("Runtime error", 0) == 0 ? ": " + text : std::string();
  }

  // Known and referenced names are kept upper-cased, as the waiter looks them up, while present_
  // keeps the keys exactly as stored. A key stored in lower case therefore does not count as
  // present under its upper-cased name.
  void CollectKeys() {
    for (const char* k : kConfigurationKeys) known_.insert(Stored(k));
    for (const EntryFrom& e : record_.entries) {
      present_.insert(e.key);
      for (const ValueReference& r : ReferencesOf(e.value))
        referenced_.insert(UpperText(ShortString(r.name)).str());
    }
  }

  void CheckKeys(const MainFiles& main) {
    for (const EntryFrom& e : record_.entries) {
      // The entry's file number is an index into the record's list of files, so both must come
      // from the same reading.
      const FileRead& file = record_.files[e.file];
      if (e.key == Stored(kIncludeKey) && file.name != main.text && file.name != main.compiled) {
        AddFor(false, e,
               "an include entry inside an included or loaded file is never read (only the "
               "main files' includes are)");
      }
      // A key is in order if the waiter reads it or if some value refers to it, for a key may
      // exist only to be used in references. Such a helper key is accepted even when the value
      // that names it is itself never used.
      if (known_.count(e.key) || referenced_.count(e.key) || HasByteOrderMark(e.key)) continue;
      const std::string upper = UpperText(ShortString(e.key)).str();
      // The letters are right and only the case is wrong: a key stored as abc while ABC is known
      // or referenced. This is told before the search for a similar name, which would find the
      // upper-cased key at distance 0 and hide the real reason.
      if (upper != e.key && (known_.count(upper) || referenced_.count(upper))) {
        AddFor(false, e,
               "key " + e.key +
                   " in lower case is never found: the waiter looks keys up "
                   "upper-cased");
        continue;
      }
      std::string message = e.key.empty() ? "the empty key is never read"
                                          : "key " + e.key +
                                                " is never read by the waiter and no reference "
                                                "names it";
      const std::string nearest = NearestKey(e.key);
      if (!nearest.empty()) message += "; did you mean " + nearest + "?";
      AddFor(false, e, message);
    }
  }

  // Works in three steps: each reference is judged by itself, then loops are looked for, then
  // chains that are too long. The last two use the map of names built by the first, and share told
  // so that a key reported in a loop is not reported again for its depth.
  void CheckReferences() {
    // Which keys each key's values name, for finding loops.
    std::map<std::string, std::set<std::string>> names;
    for (const EntryFrom& e : record_.entries) {
      for (const ValueReference& r : ReferencesOf(e.value)) {
        const std::string key = UpperText(ShortString(r.name)).str();
        // The exact spelling is the time stamp and not a key. It must stay out of names, or it
        // would look like a link to a key and could lengthen a chain.
        if (r.name == kNowReference) continue;
        names[e.key].insert(key);
        // In any other spelling it is an ordinary reference to a key and has already joined names
        // above. If such a key is present, nothing is told here.
        if (UpperText(ShortString(r.name)) == UpperText(kNowReference)) {
          if (!present_.count(key)) {
            AddFor(false, e,
                   "%" + r.name +
                       "% is not the stamp (only %now% in lower case is) and names "
                       "no key: it expands to nothing");
          }
          continue;
        }
        const std::int32_t count = CountKey(program_, ShortString(r.name));
        if (count == 0) {
          AddFor(false, e,
                 "%" + r.name +
                     "% names a key that is not in the store: it expands "
                     "to nothing; %% is the literal percent sign");
        } else if (r.index < 1 || r.index > count) {
          // With two entries under A, "%A 3%" comes here, and so does an index below 1. A number
          // that fits no entry has index 0 and is caught by the same test; index_text then still
          // shows the number itself.
          AddFor(false, e,
                 "%" + r.name + " " + r.index_text + "% names entry " + r.index_text + " of " +
                     key + ", which has " + std::to_string(count) + ": it expands to nothing");
        }
      }
    }
    // A key that reaches itself again through its references expands until
    // the depth bound cuts it off.
    std::set<std::string> told;
    for (const EntryFrom& e : record_.entries) {
      if (told.count(e.key) || !names.count(e.key)) continue;
      std::vector<std::string> chain{e.key};
      // On success the chain has grown from its one key to the whole loop with the first key
      // repeated at the end, so the path reads "A -> B -> A". Every key on it is then marked as
      // told; without that, the entry of B would report the same loop again from its own side.
      if (FindLoop(names, chain)) {
        std::string path;
        for (const std::string& k : chain) path += (path.empty() ? "" : " -> ") + k;
        for (const std::string& k : chain) told.insert(k);
        AddFor(false, e,
               "references lead back to the same key (" + path +
                   "): expansion stops at its "
                   "bound of " +
                   std::to_string(kReferenceDepth) + " levels and the value comes out cut short");
      }
    }
    // Without a loop, a chain can still be longer than the bound.
    std::map<std::string, int> depth;
    for (const EntryFrom& e : record_.entries) {
      if (told.count(e.key) || !names.count(e.key)) continue;
      // The memo is shared by all entries, so keys used by many others are not walked again for
      // each of them.
      const int levels = Depth(names, e.key, depth, 0);
      if (levels > kReferenceDepth) {
        // Told once, for the outermost key of the chain.
        std::vector<std::string> under{e.key};
        while (!under.empty()) {
          const std::string key = under.back();
          under.pop_back();
          // The answer of insert ends the walk: a key already marked is not followed again, so
          // even a loop further down cannot keep it going. The entry's own key is marked here as
          // well, which keeps its other entries quiet.
          if (!told.insert(key).second) continue;
          if (const auto it = names.find(key); it != names.end()) {
            under.insert(under.end(), it->second.begin(), it->second.end());
          }
        }
        AddFor(false, e,
               "its references nest more than " + std::to_string(kReferenceDepth) +
                   " levels deep: past that they expand to nothing");
      }
    }
  }

  // How many levels of references lie under a key (loops cut at the bound).
  int Depth(const std::map<std::string, std::set<std::string>>& names, const std::string& key,
            std::map<std::string, int>& memo, int level) {
    // Keeps a loop from recursing without end. The cut lies past the bound and not at it, so that
    // a chain not met before still comes out longer than kReferenceDepth, which is what the caller
    // tests for.
    if (level > kReferenceDepth + 1) return 0;
    if (const auto known = memo.find(key); known != memo.end()) return known->second;
    const auto it = names.find(key);
    int deepest = 0;
    if (it != names.end()) {
      for (const std::string& next : it->second) {
        // A key without references has depth 0, and each step up adds 1: if A names B and B names
        // C, which names nothing, C has 0, B has 1 and A has 2. The deepest branch counts, not the
        // sum.
        deepest = std::max(deepest, 1 + Depth(names, next, memo, level + 1));
      }
    }
    memo[key] = deepest;
    return deepest;
  }

  // Looks for a way from the last key of the chain back to its first, depth first. The chain must
  // hold at least one key; on failure it is left as it came, on success it ends with the first key
  // again. A loop that does not pass through the first key is not reported from here, but from the
  // entries of its own keys.
  bool FindLoop(const std::map<std::string, std::set<std::string>>& names,
                std::vector<std::string>& chain) {
    const auto it = names.find(chain.back());
    if (it == names.end()) return false;
    for (const std::string& next : it->second) {
      if (next == chain.front()) {
        chain.push_back(next);
        return true;
      }
      bool on_chain = false;
      // Without this test a search from A over A to B, B to C and C to B would go round B and C
      // until the length limit. That limit also means a loop of more than kReferenceDepth + 1 keys
      // is not found here and is left to the depth check.
      for (const std::string& k : chain) on_chain = on_chain || k == next;
      if (on_chain || chain.size() > static_cast<std::size_t>(kReferenceDepth)) continue;
      chain.push_back(next);
      if (FindLoop(names, chain)) return true;
      chain.pop_back();
    }
    return false;
  }

  // The record's pattern at a clock set by hand.
  ShortString PatternAt(std::int32_t k, const CivilMoment& moment) {
    // The clock belongs to the shared platform and is read while GetValue expands references, so
    // it has to be set before that call and released after it. Left fixed, it would give this one
    // moment to every later reading. The result covers only the date and time words, without the
    // action.
    SettableClock& clock = quiet_.clock();
    clock.fixed = true;
    clock.moment = moment;
    const ShortString text = GetValue(program_, kWaitKey, k);
    clock.fixed = false;
    return PatternText(NthWord(text, 1), NthWord(text, 2));
  }

  // The switch's number is a cap the platform must hold; ONCE mode does
  // not apply beside it.
  void CheckParallel() {
    // Only the last entry is judged, as its number is the one used for the switch. No entry at all
    // means there is nothing to check.
    const std::int32_t n = CountKey(program_, kParallelKey);
    if (n <= 0) return;
    const EntryFrom* e = NthEntry(Stored(kParallelKey), n);
    if (e == nullptr) return;
    const ParallelSwitch on =
        ParallelSwitchOf(GetValue(program_, kParallelKey, n), kMaxStartedRuns);
    // A switch without a number is never out of range. Otherwise the message shows both the number
    // as written and the cap that is used in its place.
    if (on.numbered && (on.number < 1 || on.number > kMaxStartedRuns)) {
      AddFor(true, *e,
             "the number of commands side by side is " + std::to_string(on.number) +
                 ", which is not from 1 to " + std::to_string(kMaxStartedRuns) +
                 ": the waiter runs " + std::to_string(on.cap) + " at most");
    }
    if (CountKey(program_, kOnceKey) > 0) {
      AddFor(false, *e, "once! does not apply beside parallel!: no command waits after its run");
    }
  }

  // All records are judged against one moment of the real clock, taken once before the loop, so
  // that two records with the same pattern get the same answer. For each record the action is
  // judged before the pattern, because an unusable pattern ends the record's turn.
  void CheckWaitRecords() {
    const DateReading date = quiet_.real_clock().Date();
    const TimeReading time = quiet_.real_clock().Time();
    const CivilMoment now = MomentOf(date, time);
    const bool once = CountKey(program_, kOnceKey) > 0;
    const std::int32_t n = CountKey(program_, kWaitKey);
    for (std::int32_t k = 1; k <= n; ++k) {
      const EntryFrom* e = NthEntry(Stored(kWaitKey), k);
      if (e == nullptr) continue;
      const ShortString text = GetValue(program_, kWaitKey, k);
      // The word count does not serve for an empty text by itself, so the message looks at the
      // first word and says 0 when that is empty. With no action or time word there is nothing
      // more to judge.
      if (WordCount(text) < 3) {
        AddFor(true, *e,
               "a wait record needs a date word, a time word and an action: this one has " +
                   std::to_string(NthWord(text, 1).empty() ? 0 : WordCount(text)) +
                   " word(s) and never fires");
        continue;
      }
      const ShortString pattern = PatternAt(k, now);
      // A pattern that moves with the time (%now% in it) cannot be judged
      // here; next says so. Its action still can.
      const bool moves =
          ReadAgainstClock(program_.store, FindValueNode(program_.store, kWaitKey, k))
              .follows_clock;
      const ShortString action = UpperText(NthWord(text, 3));
      const bool shutdown = action == UpperText(kShutdownAction);
      const bool list = action == UpperText(kWriteListAction);
      const bool built_in = IsBuiltInAction(action.view());
      // A leading star suggests a built-in action that was misspelt, so the list of real ones is
      // shown. Other words are looked up as programs; an upper-cased copy is used for comparing
      // only, since the case of a file name matters.
      if (!built_in && action.size() > 0 && action[0] == '*') {
        AddFor(false, *e,
               "action " + NthWord(text, 3).str() + " is not a built-in (" + BuiltInActionList() +
                   "): it runs as a command");
      } else if (!built_in) {
        CheckCommandWord(*e, NthWord(text, 3).str());
      }
      if (moves) continue;
      // A pattern of 27 characters is told with its last 3. This does not end the record's turn:
      // the pattern still goes on to the tests below.
      if (pattern.size() > static_cast<std::size_t>(kStampLength)) {
        AddFor(false, *e,
               "the pattern has " + std::to_string(pattern.size() - kStampLength) +
                   " character(s) beyond the stamp's 24, which are ignored: \"" +
                   pattern.str().substr(kStampLength) + "\"");
      }
      if (std::optional<std::string> why = WhyNeverMatches(pattern, now)) {
        AddFor(false, *e, "the pattern can never match: " + *why);
        continue;
      }
      const WaitPattern compiled = CompilePattern(pattern);
      std::optional<MatchWindow> w = NextWindow(compiled, now);
      // A window open now is only its rest: judge the next whole one.
      if (w && w->began_earlier && !w->reaches_end) {
        // If the window runs from 10:00:00.00 to 10:00:59.99 and it is now 10:00:59.95, its rest
        // of some 0.05 s would wrongly look too short. Asking again from 10:01:00.00 finds the
        // next window from its beginning. When there is none, the rest is judged after all.
        if (std::optional<MatchWindow> whole =
                NextWindow(compiled, FromHundredths(ToHundredths(w->last) + 1))) {
          w = whole;
        }
      }
      if (!w) continue;
      const std::int64_t length = WindowLength(*w);
      // In hundredths, below 10 a window may be missed, from 10 to 19 it is quiet, and from 20 on
      // it spans several passes: 100 (1.00 s) gives about 10 runs. A shutdown is excused because
      // it ends the waiter. Under once! a window of up to 6000 (60.00 s) is excused too, but not
      // for the list action, and 6001 is told again.
      if (length < kPassHundredths) {
        AddFor(false, *e,
               "its window lasts " + Seconds(length) +
                   ", shorter than a pass (about 0.1 s): the waiter may miss it");
      } else if (!shutdown && length >= 2 * kPassHundredths && !(once && length <= 6000 && !list)) {
        const std::int64_t passes = length / kPassHundredths;
        AddFor(false, *e,
               w->reaches_end ? std::string("it matches every stamp and fires on every pass")
                              : "it fires on every pass of its " + Seconds(length) +
                                    " window: about " + std::to_string(passes) + " times in a row");
      }
    }
  }

  // The judging is done by CronFindings; here each finding is tied back to its entry by its number
  // among the cron entries. A finding can carry a message, a command to look up, or both.
  void CheckCronRecords() {
    for (const CronFinding& f : CronFindings(program_)) {
      const EntryFrom* e = NthEntry(Stored(kCronKey), f.n);
      if (e == nullptr) continue;
      if (!f.message.empty()) AddFor(f.error, *e, f.message);
      if (!f.command.empty()) CheckCommandWord(*e, f.command);
    }
  }

  void CheckCommandWord(const EntryFrom& e, const std::string& word) {
    // An unknown program is only a warning, as it may be installed before the record fires. Words
    // the interpreter must settle are not looked up at all, because a missing file would say
    // nothing about them.
    if (word.empty() || IsShellWord(word)) return;
    if (!ProgramFound(word, quiet_.environment())) {
      AddFor(false, e,
             "command " + word + " is not found" + (NamesItsFolder(word) ? "" : " on PATH") +
                 ": it will end with exit code " + std::to_string(NotFoundExitCode()));
    }
  }

  // Serves the start-up and the shutdown commands alike. The value is expanded first, so a command
  // word that comes from a reference is looked up by its final name.
  void CheckCommands(const char* key) {
    const std::int32_t n = CountKey(program_, key);
    for (std::int32_t k = 1; k <= n; ++k) {
      const EntryFrom* e = NthEntry(Stored(key), k);
      if (e == nullptr) continue;
      CheckCommandWord(*e, NthWord(GetValue(program_, key, k), 1).str());
    }
  }

  void CheckLogFiles() {
    // Opened as the waiter opens them, so a file opens here exactly when it
    // opens there, and a FIFO with no reader does not hold check up.
    const std::unique_ptr<LogFiles> files = MakeNativeLogFiles();
    const std::int32_t n = CountKey(program_, kLogFileKey);
    for (std::int32_t k = 1; k <= n; ++k) {
      const EntryFrom* e = NthEntry(Stored(kLogFileKey), k);
      if (e == nullptr) continue;
      const std::string name = GetValue(program_, kLogFileKey, k).str();
      std::string device = LowerText(ShortString(name)).str();
      // The colon and the case are both optional in a device name: "NUL:", "nul" and "Con" are all
      // passed over, as no file need exist for them. An empty name is passed over as well.
      if (!device.empty() && device.back() == ':') device.pop_back();
      if (name.empty() || device == "con" || device == "nul") continue;
      // Told already: a name with a NUL byte or blanks at its edges.
      if (name.find('\0') != std::string::npos || blank_edged_.count(e)) continue;
      // With an error code handed in, these questions do not throw; a path that cannot be examined
      // simply counts as not there.
      std::error_code ignored;
      const fs::path path(name);
      // A bare file name has no parent path, and an empty path is never a directory. Without "."
      // each bare name would be told as lying in a missing directory.
      const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
      if (!fs::exists(path, ignored)) {
        if (!fs::is_directory(dir, ignored)) {
          AddFor(false, *e,
                 "log file " + name + ": its directory " + dir.string() +
                     " does not exist; every log line costs the waiter about 6 s of retries "
                     "and is lost");
        } else {
          AddFor(false, *e,
                 "log file " + name +
                     " does not exist yet: the waiter creates it only after "
                     "its 25 attempts (about 6 s); create it beforehand");
        }
        continue;
      }
      // Opened for appending and closed at once: nothing is written.
      const int handle = files->OpenAppend(name);
      // A negative handle is itself the error code, so it is passed on to be put into words. Only
      // a handle that was really opened reaches Close.
      if (handle < 0) {
        AddFor(false, *e,
               "log file " + name + " cannot be opened for appending: " + ErrorText(handle) +
                   "; every log line costs the waiter about 6 s of retries and is lost");
        continue;
      }
      files->Close(handle);
    }
  }

  // Every metrics entry must be an address; the last-listed one is the one
  // the waiter serves, so only its port is tried. The waiter reads the last
  // health.command_seconds as a number of seconds; anything else is off.
  void CheckMetrics() {
    const std::int32_t health = CountKey(program_, kHealthCommandSecondsKey);
    if (health > 0) {
      const EntryFrom* e = NthEntry(Stored(kHealthCommandSecondsKey), health);
      const ShortString value = GetValue(program_, kHealthCommandSecondsKey, health);
      // Text that is no number becomes -1 and so fails the same test as a negative number, while 0
      // passes. Written as a negated "not below", the test would also catch a value that compares
      // with nothing.
      if (e != nullptr && !(TextToNumber(value, -1) >= 0)) {
        AddFor(false, *e,
               "health.command_seconds " + value.str() +
                   " is not a number of seconds; a command may run for ever");
      }
    }
    const std::int32_t n = CountKey(program_, kMetricsKey);
    for (std::int32_t k = 1; k <= n; ++k) {
      const EntryFrom* e = NthEntry(Stored(kMetricsKey), k);
      if (e == nullptr) continue;
      const std::string value = GetValue(program_, kMetricsKey, k).str();
      const std::optional<MetricsAddress> address = ParseMetricsAddress(value);
      // The form is checked for each entry, not just the last, because a single malformed one
      // keeps the waiter from starting.
      if (!address) {
        AddFor(true, *e,
               "metrics " + value + " is not " + std::string(kMetricsAddressForms) +
                   "; the waiter does not start");
        continue;
      }
      if (k != n) continue;
      if (!MetricsBuilt()) {
        AddFor(false, *e, kNoMetricsText);
        continue;
      }
      // Listened on and let go at once, so the answer is only as good as
      // the moment.
      std::string reason;
      const int listened = MakeNativeServerSockets()->Listen(address->host, address->port, &reason);
      // The reason given by the socket layer is preferred; if it left none, the negative result is
      // turned into text as an error code.
      if (listened < 0) {
        AddFor(false, *e,
               "metrics " + value + " cannot be listened on now: " +
                   (reason.empty() ? Reason(listened) : reason) + "; the waiter would not start");
      }
    }
  }

  Program& program_;
  QuietPlatform& quiet_;
  const ReadingRecord& record_;
  CheckReport& report_;
  std::set<std::string> known_;
  std::set<std::string> present_;
  std::set<std::string> referenced_;
  // Addresses of entries inside record_, valid only as long as its list of entries is not changed.
  std::set<const EntryFrom*> blank_edged_;
};

std::string KindOf(const FileRead& f) { return f.compiled ? "compiled" : "text"; }

}  // namespace

// The flag counts as 1 or 0 in the sum, and Warnings is simply the remainder, so the two always
// add up to the number of problems.
int CheckReport::Errors() const {
  int n = 0;
  for (const Problem& p : problems) n += p.error;
  return n;
}
int CheckReport::Warnings() const { return static_cast<int>(problems.size()) - Errors(); }
// The worst severity decides and not the number: one error among three warnings gives 2, three
// warnings alone give 1. The reader's stop code plays no part unless a problem was reported for
// it.
int CheckReport::ExitCode() const { return Errors() > 0 ? 2 : Warnings() > 0 ? 1 : 0; }

// Starting at 3 accepts only keys at most two edits away, and the strict comparison keeps the
// first of several equally near ones. Keys of one or two characters are left out, since two edits
// turn any of them into any other. An empty result means nothing is near enough to suggest.
std::string NearestKey(const std::string& key) {
  std::string best;
  int best_distance = 3;
  const std::string upper = UpperText(ShortString(key)).str();
  for (const char* k : kConfigurationKeys) {
    const int d = Distance(upper, Stored(k));
    if (d < best_distance && std::string(k).size() > 2) {
      best_distance = d;
      best = k;
    }
  }
  return best;
}

CheckReport CheckConfiguration(Program& program, QuietPlatform& quiet, const ReadingRecord& record,
                               const std::string& program_path, int stop_code) {
  CheckReport report;
  report.program_path = program_path;
  report.files = record.files;
  report.heap_capacity = ArenaHeap::kDefaultCapacity;
  // Must be set before the Checker runs, which reads both heap figures from the report. The
  // capacity is the default one, so the heap in quiet has to be of that size for the difference to
  // be the bytes in use.
  report.heap_used = report.heap_capacity - quiet.heap.TotalFree();
  report.stop_code = stop_code;
  Checker(program, quiet, record, report).Run(stop_code, MainFilesOf(program_path));
  if (stop_code == 0) CheckFleet(program, record, report);
  // Comes last so that the fleet's problems are put in their places among the Checker's own.
  SortProblems(report.problems, report.files);
  return report;
}

std::string CheckText(const CheckReport& r) {
  std::string out = "Files read, in order:\n";
  for (const FileRead& f : r.files) {
    out += "  " + f.name + " (" + KindOf(f) + "): ";
    // A file with an error shows the reason it was refused if there is one, since that says more
    // than the error code; otherwise the code is put into words. CheckJson makes the same choice.
    out += f.error == 0        ? std::to_string(f.entries) + " entries"
           : f.refusal.empty() ? "not read: " + Reason(f.error)
                               : "not read: " + f.refusal;
    out += "\n";
  }
  if (r.files.empty()) out += "  none\n";
  out += "Heap: " + std::to_string(r.heap_used) + " of " + std::to_string(r.heap_capacity) +
         " bytes used after loading\n";
  for (const Problem& p : r.problems) {
    out += (p.place.empty() ? "" : p.place + ": ") + (p.error ? "error: " : "warning: ") +
           p.message + "\n";
    if (!p.entry.empty()) out += "    " + p.entry + "\n";
  }
  out +=
      std::to_string(r.Errors()) + " error(s), " + std::to_string(r.Warnings()) + " warning(s)\n";
  return out;
}

// Carries the same facts as CheckText for programs to read, and the exit code besides. Keys are
// written even when they have nothing to say: a problem without a line has an empty place and
// entry, and a file that was read has a null error, so readers can rely on the same fields.
std::string CheckJson(const CheckReport& r) {
  JsonWriter j;
  j.BeginObject();
  j.Key("program");
  j.String(r.program_path);
  j.Key("files");
  j.BeginArray();
  for (const FileRead& f : r.files) {
    j.BeginObject();
    j.Key("name");
    j.String(f.name);
    j.Key("kind");
    j.String(KindOf(f));
    j.Key("entries");
    j.Number(f.entries);
    j.Key("error");
    if (f.error == 0) {
      j.Null();
    } else {
      j.String(f.refusal.empty() ? Reason(f.error) : f.refusal);
    }
    j.EndObject();
  }
  j.EndArray();
  j.Key("heap_used");
  j.Number(static_cast<std::int64_t>(r.heap_used));
  j.Key("heap_capacity");
  j.Number(static_cast<std::int64_t>(r.heap_capacity));
  j.Key("problems");
  j.BeginArray();
  for (const Problem& p : r.problems) {
    j.BeginObject();
    j.Key("severity");
    j.String(p.error ? "error" : "warning");
    j.Key("place");
    j.String(p.place);
    j.Key("entry");
    j.String(p.entry);
    j.Key("message");
    j.String(p.message);
    j.EndObject();
  }
  j.EndArray();
  j.Key("errors");
  j.Number(r.Errors());
  j.Key("warnings");
  j.Number(r.Warnings());
  j.Key("exit_code");
  j.Number(r.ExitCode());
  j.EndObject();
  return j.Text();
}

}  // namespace mavik
