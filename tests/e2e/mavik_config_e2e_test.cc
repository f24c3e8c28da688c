// The real mavik-config on real files: check's problems with their lines and
// exit codes, next under a named zone, compile and dump, usage errors, and
// the --json documents read back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/compiled_file_format.h"
#include "support/configuration_keys.h"
#include "support/short_string.h"
#include "support/text.h"
#include "tests/e2e/harness.h"

namespace mavik::e2e {
namespace {

// One compiled record holding a text.
std::string Rec(const std::string& text) { return TextRecord(text); }

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ToolRun {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs mavik-config in dir with the arguments (shell words) and variables.
// runner: a command the tool runs under (timeout 60, say).
ToolRun RunTool(const TempDir& dir, const std::string& arguments, const std::string& env = "",
                const std::string& runner = "") {
  const std::string command = "cd '" + dir.path() + "' && " + runner + " env " + env +
                              " '" MAVIK_CONFIG_BINARY "' " + arguments +
                              " >tool.out 2>tool.err; echo $? >tool.rc";
  ToolRun run;
  if (std::system(command.c_str()) != 0) return run;
  run.code = std::atoi(dir.Read("tool.rc").c_str());
  run.out = dir.Read("tool.out");
  run.err = dir.Read("tool.err");
  return run;
}

// A minimal JSON reader: enough to prove the document well formed and to
// take values out of it.
struct Json {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  long long number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;

  const Json& operator[](const std::string& key) const {
    static const Json none;
    auto it = members.find(key);
    return it == members.end() ? none : it->second;
  }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : s_(text) {}
  bool Parse(Json& out) {
    if (!Value(out)) return false;
    Space();
    return i_ == s_.size();
  }

 private:
  void Space() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool Literal(const char* word) {
    const std::string w = word;
    if (s_.compare(i_, w.size(), w) != 0) return false;
    i_ += w.size();
    return true;
  }
  bool String(std::string& out) {
    if (s_[i_] != '"') return false;
    ++i_;
    while (i_ < s_.size() && s_[i_] != '"') {
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c < 0x20) return false;
      if (c == '\\') {
        if (++i_ >= s_.size()) return false;
        const char e = s_[i_];
        if (e == 'u') {
          if (i_ + 4 >= s_.size()) return false;
          out += static_cast<char>(std::stoi(s_.substr(i_ + 1, 4), nullptr, 16));
          i_ += 4;
        } else if (e == '"' || e == '\\' || e == '/') {
          out += e;
        } else if (e == 'n') {
          out += '\n';
        } else {
          return false;
        }
      } else {
        out += static_cast<char>(c);
      }
      ++i_;
    }
    if (i_ >= s_.size()) return false;
    ++i_;
    return true;
  }
  bool Value(Json& v) {
    Space();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{') {
      v.kind = Json::kObject;
      ++i_;
      Space();
      if (s_[i_] == '}') return ++i_, true;
      for (;;) {
        Space();
        std::string key;
        if (!String(key)) return false;
        Space();
        if (s_[i_++] != ':') return false;
        if (!Value(v.members[key])) return false;
        Space();
        if (s_[i_] == ',') {
          ++i_;
          continue;
        }
        return s_[i_++] == '}';
      }
    }
    if (c == '[') {
      v.kind = Json::kArray;
      ++i_;
      Space();
      if (s_[i_] == ']') return ++i_, true;
      for (;;) {
        v.items.emplace_back();
        if (!Value(v.items.back())) return false;
        Space();
        if (s_[i_] == ',') {
          ++i_;
          continue;
        }
        return s_[i_++] == ']';
      }
    }
    if (c == '"') {
      v.kind = Json::kString;
      return String(v.text);
    }
    if (Literal("true") || Literal("false")) {
      v.kind = Json::kBool;
      v.boolean = s_[i_ - 1] == 'e' && s_[i_ - 2] == 'u';
      return true;
    }
    if (Literal("null")) return true;
    std::size_t used = 0;
    try {
      v.number = std::stoll(s_.substr(i_), &used);
    } catch (...) {
      return false;
    }
    v.kind = Json::kNumber;
    i_ += used;
    return true;
  }

  const std::string& s_;
  std::size_t i_ = 0;
};

Json ParseJson(const std::string& text) {
  Json doc;
  EXPECT_TRUE(JsonReader(text).Parse(doc)) << text;
  return doc;
}

struct CheckCase {
  const char* name;
  std::string cfg;  // x.cfg; nullptr-like empty with no_cfg
  int exit_code;
  const char* expect;  // a line the output must hold
  bool no_cfg = false;
};

TEST(MavikConfigCheckTest, EveryProblemWithItsLineAndExitCode) {
  const std::string big_value(200, 'v');
  std::string too_big = "logfile=nul\n";
  for (int i = 0; i < 200; ++i)
    too_big += "wait=??-???-????, ??:??:?0.0? *Write_list " + big_value + "\n";
  const CheckCase cases[] = {
      {"missing", "", 2,
       "x.cfg: error: the configuration cannot be read: No such file or directory", true},
      {"too big", too_big, 2,
       "error: the configuration does not fit the 32768-byte heap: the waiter stops with exit "
       "code 67 (memory ran out after x.cfg:"},
      {"load file missing", Config({"logfile=nul", "load=missing.cf"}), 2,
       "missing.cf: error: the compiled file named by a load entry cannot be opened: No such "
       "file or directory (the waiter stops with exit code 67)"},
      {"include missing", Config({"logfile=nul", "include=missing.cfg"}), 1,
       "missing.cfg: warning: the include file cannot be read: No such file or directory"},
      {"time-dependent pattern is not judged, its action is",
       Config({"logfile=nul", "wait=%now% *shutdwn"}), 1,
       "x.cfg:2: warning: action *shutdwn is not a built-in"},
      {"short record", Config({"logfile=nul", "wait=??-???-????, 12:00:00"}), 2,
       "x.cfg:2: error: a wait record needs a date word, a time word and an action"},
      {"no such date", Config({"logfile=nul", "", "wait=31-FEB-????, 12:00:00 *Write_list"}), 1,
       "x.cfg:3: warning: the pattern can never match: the date does not exist"},
      {"day with zero", Config({"logfile=nul", "wait=05-JAN-????, 12:00:00 *Write_list"}), 1,
       "x.cfg:2: warning: the pattern can never match: the stamp writes days 1-9 with a blank"},
      {"no comma", Config({"logfile=nul", "wait=??-???-???? 12:00:00 *Write_list"}), 1,
       "x.cfg:2: warning: the pattern can never match: the date word has no comma"},
      {"glued", Config({"logfile=nul", "wait=?5-JAN-????,12:00:00 *Write_list x"}), 1,
       "x.cfg:2: warning: the pattern can never match: the date word runs on into the time word"},
      {"letter for digit", Config({"logfile=nul", "wait=??-???-????, 1O:00:00 *Write_list"}), 1,
       "x.cfg:2: warning: the pattern can never match: position 15 (the hour) can never hold 'O'"},
      {"beyond 24", Config({"logfile=nul", "wait=??-???-????, ??:??:?0.0?XY *Write_list"}), 1,
       "x.cfg:2: warning: the pattern has 2 character(s) beyond the stamp's 24, which are ignored"},
      {"short window", Config({"logfile=nul", "wait=??-???-????, ??:??:?0.05 *Write_list"}), 1,
       "x.cfg:2: warning: its window lasts 0.01 s, shorter than a pass"},
      {"many passes", Config({"logfile=nul", "wait=??-???-????, ??:??:0? *Write_list"}), 1,
       "x.cfg:2: warning: it fires on every pass of its 10.00 s window: about 100 times in a row"},
      {"star word", Config({"logfile=nul", "wait=??-???-????, ??:??:?0.0? *shutdwn"}), 1,
       "x.cfg:2: warning: action *shutdwn is not a built-in"},
      {"command not found",
       Config({"logfile=nul", "wait=??-???-????, ??:??:?0.0? no-such-command-here a b"}), 1,
       "x.cfg:2: warning: command no-such-command-here is not found on PATH"},
      {"start command not found", Config({"logfile=nul", "command=no-such-command-here"}), 1,
       "x.cfg:2: warning: command no-such-command-here is not found on PATH"},
      {"missing reference", Config({"logfile=nul", "echo=%nothere%"}), 1,
       "x.cfg:2: warning: %nothere% names a key that is not in the store"},
      // An index beyond 32 bits names no entry, as the expansion reads it.
      {"reference index too large", Config({"logfile=nul", "m=one", "echo=%m 1e20%"}), 1,
       "x.cfg:3: warning: %m 100000000000000000000% names entry 100000000000000000000 of M, "
       "which has 1: it expands to nothing"},
      {"reference loop", Config({"logfile=nul", "a=%b%", "b=x%a%", "echo=%a%"}), 1,
       "x.cfg:2: warning: references lead back to the same key (A -> B -> A)"},
      {"log directory missing", Config({"logfile=nodir/x.log"}), 1,
       "x.cfg:1: warning: log file nodir/x.log: its directory nodir does not exist"},
      {"log file not yet there", Config({"logfile=new.log"}), 1,
       "x.cfg:1: warning: log file new.log does not exist yet: the waiter creates it only "
       "after its 25 attempts"},
      {"log file not writable", Config({"logfile=."}), 1,
       "x.cfg:1: warning: log file . cannot be opened for appending"},
      {"misspelt key", Config({"logfile=nul", "logfle=x.log"}), 1,
       "x.cfg:2: warning: key LOGFLE is never read by the waiter and no reference names it; "
       "did you mean logfile?"},
      // A lone % drops the rest of the value, and % before a name that is no
      // key drops the name: both are told with the literal sign.
      {"lone percent", Config({"logfile=nul", "wait=??-???-????, 12:00:00 echo 50% done"}), 1,
       "x.cfg:2: warning: a lone % cuts the value short: the waiter drops \"% done\" and keeps "
       "\"??-???-????, 12:00:00 echo 50\"; %% is the literal percent sign\n"},
      {"percent before a name that is no key",
       Config({"logfile=nul", "wait=??-???-????, 12:00:00 *Write_list", "command=date +%H:%M"}), 1,
       "x.cfg:3: warning: %H:% names a key that is not in the store: it expands to nothing; %% "
       "is the literal percent sign\n"},
      {"no wait record", Config({"logfile=nul", "echo=hello"}), 1,
       "x.cfg: warning: the configuration has no wait or cron record: the waiter has nothing "
       "to wait for; it says \"? Mavik: records not found!\" and ends at once\n"},
      {"empty", "", 1, "x.cfg: warning: the configuration is empty: the waiter has nothing"},
      {"includes itself",
       Config({"logfile=nul", "wait=??-???-????, 12:00:00 *Write_list", "include=x.cfg"}), 1,
       "x.cfg:3: warning: the configuration x.cfg includes itself: the waiter reads it twice, so "
       "its entries are stored twice and every wait record in it fires twice when it matches\n"},
  };
  // k0 refers to k1, ... k33 has a plain value: 34 levels.
  std::string deep = "logfile=nul\necho=%k0%\n";
  for (int i = 0; i < 34; ++i)
    deep += "k" + std::to_string(i) + "=%k" + std::to_string(i + 1) + "%\n";
  deep += "k34=end\n";
  std::vector<CheckCase> all(std::begin(cases), std::end(cases));
  // What the reader keeps differs from what the file says.
  all.push_back({"long line", Config({"logfile=nul", "echo=" + std::string(300, 'e')}), 1,
                 "x.cfg:2: warning: the line is 305 characters long; the reader keeps only its "
                 "first 255"});
  all.push_back({"byte-order mark", "\xEF\xBB\xBF" + Config({"logfile=nul"}), 1,
                 "x.cfg:1: warning: the file begins with a UTF-8 byte-order mark (bytes EF BB BF)"
                 ", which the waiter reads as part of the first key: key LOGFILE is never found"});
  all.push_back({"blanks around =", Config({"logfile = t.log"}), 1,
                 "x.cfg:1: warning: the blanks around the file name are part of it: the waiter "
                 "uses the name \" t.log\", not \"t.log\"; write logfile=t.log"});
  all.push_back({"numeric month", Config({"logfile=nul", "wait=12-01-2027, 00:00:00 *Write_list"}),
                 1,
                 "x.cfg:2: warning: the pattern can never match: the month is written as the "
                 "number \"01\": the stamp writes it with three letters, JAN to DEC"});
  all.push_back({"NUL in a log file name", std::string("logfile=t\0x.log\n", 16), 1,
                 "x.cfg:1: warning: a NUL byte (code 0) at column 10 of the line: no file can be "
                 "named so, and every log line costs the waiter its 25 attempts"});
  // It reads (24576 of 32768 bytes), but the run counters do not fit: the
  // waiter stops at start with 67.
  std::string counters_short = "logfile=nul\n";
  for (int i = 1; i <= 256; ++i) {
    counters_short += "wait=??-???-1999, 00:00:00 echo record " + std::to_string(i) + "\n";
  }
  all.push_back({"run counters do not fit", counters_short, 2,
                 "error: the run counters of the 256 wait records take 8192 bytes of the heap and "
                 "8128 are left after loading (64 bytes short): the waiter stops at start with "
                 "exit code 67"});
  // Over half the heap: a reload reads the new one beside it. watch! is known.
  std::string large = "logfile=nul\nwatch!=\n";
  for (int i = 0; i < 100; ++i) large += "bye.echo=" + std::string(180, 'e') + "\n";
  all.push_back({"too large to reload", large, 1,
                 "warning: the configuration takes more than half of the heap: a reload "
                 "(SIGUSR2, or watch! after a change) of one as large is refused for memory"});
  all.push_back({"no commands side by side", Config({"logfile=nul", "parallel!=0"}), 2,
                 "x.cfg:2: error: the number of commands side by side is 0, which is not from 1 "
                 "to 256: the waiter runs 1 at most"});
  all.push_back({"more side by side than the platform holds",
                 Config({"logfile=nul", "parallel!=300"}), 2,
                 "x.cfg:2: error: the number of commands side by side is 300, which is not from 1 "
                 "to 256"});
  all.push_back({"once beside parallel", Config({"logfile=nul", "once!=", "parallel!=4"}), 1,
                 "x.cfg:3: warning: once! does not apply beside parallel!"});
  all.push_back({"deep references", deep, 1,
                 "x.cfg:2: warning: its references nest more than 32 levels deep: past that they "
                 "expand to nothing"});
  for (const CheckCase& c : all) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (!c.no_cfg) dir.Write("x.cfg", c.cfg);
    const ToolRun run = RunTool(dir, "check x");
    EXPECT_EQ(run.code, c.exit_code) << run.out << run.err;
    EXPECT_NE(run.out.find(c.expect), std::string::npos) << run.out;
    // Nothing is created, logged or run.
    EXPECT_FALSE(dir.Exists("new.log"));
  }
}

// What the waiter reads twice, so that its records fire twice: the compiled
// file made from the text file beside it, a file included twice, the same
// record in two files. One reading of each gives none of it.
TEST(MavikConfigCheckTest, RecordsReadTwiceAreNamed) {
  const std::string record = "wait=??-???-????, 12:00:00 *shutdown";
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    bool compile;        // mavik-config compile x.cfg x.cf first
    std::string expect;  // empty: nothing is read twice
  } cases[] = {
      {"compiled beside its text file",
       {{"x.cfg", Config({"logfile=nul", record})}},
       true,
       "x.cf: warning: the compiled file holds the same 2 entries as x.cfg: the waiter reads "
       "both, so every entry is stored twice and every wait record fires twice when it "
       "matches; keep one of the two files\n"},
      {"included twice",
       {{"x.cfg", Config({"logfile=nul", "include=a.cfg", "include=a.cfg"})},
        {"a.cfg", Config({record})}},
       false,
       "x.cfg:3: warning: the include file a.cfg is named again: the waiter reads it twice, so "
       "its entries are stored twice and every wait record in it fires twice when it "
       "matches\n"},
      {"one record in two files",
       {{"x.cfg", Config({"logfile=nul", record, "include=a.cfg"})},
        {"a.cfg", Config({"echo=a", record})}},
       false,
       "a.cfg:2: warning: the same wait record is read from x.cfg:2 already: the waiter holds "
       "it once for each reading and runs it as often when it matches\n"},
      {"each file once",
       {{"x.cfg", Config({"logfile=nul", record, "include=a.cfg"})},
        {"a.cfg", Config({"wait=??-???-????, 13:00:00 *shutdown"})}},
       false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const auto& [name, text] : c.files) dir.Write(name, text);
    if (c.compile) {
      ASSERT_EQ(RunTool(dir, "compile x.cfg x.cf").code, 0);
    }
    const ToolRun run = RunTool(dir, "check x");
    if (c.expect.empty()) {
      EXPECT_EQ(run.code, 0) << run.out;
      continue;
    }
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_NE(run.out.find(c.expect), std::string::npos) << run.out;
  }
}

// Problems come in the order of the files and their lines, whichever look
// found them, each told once though its file is read twice.
TEST(MavikConfigCheckTest, ProblemsInFileAndLineOrder) {
  TempDir dir;
  dir.Write("x.cfg",
            Config({"wait=??-???-????, 12:00:00 no-such-command-here", "logfile=nodir/x.log",
                    "echo=%nothere%", "logfle=x", "include=a.cfg", "include=x.cfg"}));
  dir.Write("a.cfg", Config({"echo=50% off"}));
  const ToolRun run = RunTool(dir, "check x");
  std::vector<std::string> places;
  for (const std::string& line : SplitLines(run.out)) {
    const std::size_t cut = line.find(": warning: ");
    if (cut != std::string::npos) places.push_back(line.substr(0, cut));
  }
  // Line 1: a command not found and a window of many passes.
  EXPECT_EQ(places, (std::vector<std::string>{"x.cfg:1", "x.cfg:1", "x.cfg:2", "x.cfg:3", "x.cfg:4",
                                              "x.cfg:6", "a.cfg:1"}))
      << run.out;
}

TEST(MavikConfigCheckTest, CleanExampleGivesOnlyTheSummary) {
  TempDir dir;
  dir.Write("demo.cfg", FileText(MAVIK_SOURCE_DIR "/examples/demo.cfg"));
  dir.Write("demo.log", "");
  const ToolRun run = RunTool(dir, "check demo");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(run.out,
            "Files read, in order:\n  demo.cfg (text): 10 entries\n"
            "Heap: 952 of 32768 bytes used after loading\n0 error(s), 0 warning(s)\n");
  // The command line of the configuration was not run and nothing was logged.
  EXPECT_EQ(dir.Read("demo.log"), "");
}

// A log file that is a FIFO nobody reads: the waiter's open does not wait
// for a reader but fails (ENXIO), and check, opening it the same way, says
// so rather than wait. The timeout ends a check that waits (124).
TEST(MavikConfigCheckTest, LogFileThatIsAFifoWithoutReaderIsJudgedWithoutWaiting) {
  TempDir dir;
  dir.Write("x.cfg", Config({"logfile=pipe.log"}));
  ASSERT_EQ(mkfifo(dir.PathOf("pipe.log").c_str(), 0600), 0);
  const ToolRun run = RunTool(dir, "check x", "", "timeout 60");
  EXPECT_EQ(run.code, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("x.cfg:1: warning: log file pipe.log cannot be opened for appending: "
                         "No such device or address"),
            std::string::npos)
      << run.out;
}

// Check knows a key exactly when the waiter reads it: both take the keys
// from one list, and every key of it passes check unremarked.
TEST(MavikConfigCheckTest, EveryKeyTheWaiterReadsIsKnown) {
  TempDir dir;
  dir.Write("inc.cfg", "");
  dir.Write("more.cf", "");
  const std::map<std::string, std::string> values = {
      {kWaitKey, "??-???-1999, 00:00:00 *Write_list"},
      {kLogFileKey, "nul"},
      {kIncludeKey, "inc.cfg"},
      {kLoadKey, "more.cf"},
      {kMetricsKey, "127.0.0.1:9100"}};
  std::string cfg;
  for (const char* key : kConfigurationKeys) {
    const auto value = values.find(key);
    cfg += std::string(key) + "=" + (value == values.end() ? "x" : value->second) + "\n";
  }
  dir.Write("x.cfg", cfg);
  const ToolRun run = RunTool(dir, "check x");
  EXPECT_NE(
      run.out.find("x.cfg (text): " + std::to_string(std::size(kConfigurationKeys)) + " entries"),
      std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("never read"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("never found"), std::string::npos) << run.out;
}

// Every built-in action, in any case, is taken as one by check, for a wait
// and a cron record alike; a near miss is named with the whole list.
TEST(MavikConfigCheckTest, EveryBuiltInActionIsOne) {
  TempDir dir;
  for (const char* action : kBuiltInActions) {
    for (const std::string& word : {std::string(action), UpperText(ShortString(action)).str(),
                                    LowerText(ShortString(action)).str()}) {
      SCOPED_TRACE(word);
      dir.Write("x.cfg", "logfile=nul\nwait=??-???-1999, 00:00:00 " + word + "\ncron=0 4 * * * " +
                             word + "\n");
      const ToolRun run = RunTool(dir, "check x");
      EXPECT_EQ(run.out.find("not a built-in"), std::string::npos) << run.out;
      EXPECT_EQ(run.out.find("not found"), std::string::npos) << run.out;
    }
  }
  dir.Write("x.cfg", "logfile=nul\nwait=??-???-1999, 00:00:00 *shutdwn\n");
  const ToolRun run = RunTool(dir, "check x");
  EXPECT_NE(run.out.find("action *shutdwn is not a built-in (*shutdown, *Write_list): it runs as a "
                         "command"),
            std::string::npos)
      << run.out;
}

TEST(MavikConfigCheckTest, FilesInTheWaitersOrderAndDamageWithItsOffset) {
  TempDir dir;
  // Compiled main file: one whole entry, then a record whose length field
  // says 5 while its text is 3 long.
  dir.Write("x.cf", Rec("LOAD") + Rec("y.cf") +
                        std::string("\x05\x00\x03"
                                    "ABC!",
                                    7));
  dir.Write("x.cfg", Config({"include=a.cfg", "include=b.cfg", "logfile=nul",
                             "wait=??-???-????, 12:00:00 *shutdown"}));
  dir.Write("a.cfg", Config({"echo=a"}));
  dir.Write("b.cfg", Config({"echo=b"}));
  const ToolRun run = RunTool(dir, "check --json x");
  EXPECT_EQ(run.code, 2) << run.out;
  const Json doc = ParseJson(run.out);
  ASSERT_EQ(doc["problems"].items.size(), 1u) << run.out;
  EXPECT_EQ(doc["problems"].items[0]["place"].text, "x.cf@14");
  EXPECT_EQ(doc["problems"].items[0]["severity"].text, "error");
  EXPECT_NE(doc["problems"].items[0]["message"].text.find("record length does not match"),
            std::string::npos);
  ASSERT_EQ(doc["files"].items.size(), 1u);
  EXPECT_EQ(doc["files"].items[0]["name"].text, "x.cf");

  // Without the damage: compiled first, the text file, includes last-listed
  // first, then the load file.
  dir.Write("x.cf", Rec("LOAD") + Rec("y.cf"));
  dir.Write("y.cf", Rec("ECHO") + Rec("y"));
  const ToolRun clean = RunTool(dir, "check --json x");
  EXPECT_EQ(clean.code, 0) << clean.out;
  const Json files = ParseJson(clean.out)["files"];
  std::vector<std::string> names;
  for (const Json& f : files.items)
    names.push_back(f["name"].text + "/" + std::to_string(f["entries"].number));
  EXPECT_EQ(names, (std::vector<std::string>{"x.cf/1", "x.cfg/4", "b.cfg/1", "a.cfg/1", "y.cf/1"}));
  EXPECT_EQ(ParseJson(clean.out)["exit_code"].number, 0);
}

// A compiled main file that is there but is no file stops the waiter's start.
TEST(MavikConfigCheckTest, CompiledMainFileThatDoesNotOpenIsNamed) {
  TempDir dir;
  dir.Write("x.cfg", Config({"logfile=nul"}));
  ASSERT_TRUE(std::filesystem::create_directory(dir.PathOf("x.cf")));
  const ToolRun run = RunTool(dir, "check x");
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.out.find("x.cf: error: the compiled configuration x.cf is a directory, not a "
                         "regular file: it is never read (the waiter stops with exit code 166)"),
            std::string::npos)
      << run.out;
}

// Central European time, as a rule and, where the system has it, by name.
class MavikConfigNextTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MavikConfigNextTest, WindowsWithTheZonesSkippedAndRepeatedHour) {
  if (std::string(GetParam()).find(',') == std::string::npos &&
      !std::filesystem::exists(std::string("/usr/share/zoneinfo/") + GetParam())) {
    GTEST_SKIP() << "no zone data for " << GetParam();
  }
  TempDir dir;
  dir.Write(
      "x.cfg",
      Config({"logfile=nul", "wait=28-MAR-????, 02:30 *Write_list",
              "wait=31-OCT-2027, 02:30:00 *Write_list", "wait=28-MAR-2027, 02:30 *Write_list",
              "wait=??-???-????, %now% *Write_list", "wait=29-FEB-????, 12:00:00.00 *Write_list"}));
  const std::string zone = std::string("TZ=") + GetParam();
  const ToolRun run = RunTool(dir, "next --json --count 3 --from '1-MAR-2027, 00:00' x", zone);
  ASSERT_EQ(run.code, 0) << run.err;
  const Json doc = ParseJson(run.out);
  EXPECT_EQ(doc["from"].text, " 1-MAR-2027, 00:00:00.00");
  const std::vector<Json>& records = doc["records"].items;
  ASSERT_EQ(records.size(), 5u);
  // 28 March 2027 is the day the clocks skip 02:00-03:00: that year has no
  // 02:30; the next years do.
  const std::vector<Json>& march = records[0]["windows"].items;
  ASSERT_EQ(march.size(), 3u);
  EXPECT_EQ(march[0]["first"].text, "28-MAR-2028, 02:30:00.00");
  EXPECT_EQ(march[0]["last"].text, "28-MAR-2028, 02:30:59.99");
  EXPECT_EQ(march[0]["length_hundredths"].number, 6000);
  EXPECT_EQ(march[0]["passes"].number, 600);
  EXPECT_EQ(records[2]["kind"].text, "never");
  // 31 October 2027 shows 02:00-03:00 twice: the window happens twice, an
  // hour apart.
  const std::vector<Json>& october = records[1]["windows"].items;
  ASSERT_EQ(october.size(), 2u);
  EXPECT_EQ(october[0]["first"].text, "31-OCT-2027, 02:30:00.00");
  EXPECT_EQ(october[1]["first"].text, "31-OCT-2027, 02:30:00.00");
  EXPECT_EQ(october[1]["first_utc_hundredths"].number - october[0]["first_utc_hundredths"].number,
            360000);
  EXPECT_EQ(records[3]["kind"].text, "depends_on_time");
  EXPECT_EQ(records[4]["windows"].items[0]["first"].text, "29-FEB-2028, 12:00:00.00");
  EXPECT_EQ(records[4]["windows"].items[2]["first"].text, "29-FEB-2036, 12:00:00.00");

  const ToolRun text = RunTool(dir, "next --from '1-MAR-2027, 00:00' x", zone);
  EXPECT_EQ(text.code, 0);
  EXPECT_NE(text.out.find("wait 3 (x.cfg:4): 28-MAR-2027, 02:30 *Write_list\n  never\n"),
            std::string::npos)
      << text.out;
}

// Many windows go out as they are found, a part at a time: in order, each
// once, none missing where one part ends and the next begins, only the first
// one open at the start, and the document whole.
TEST(MavikConfigNextStreamTest, ManyWindowsComeInOrderWithoutGapOrRepeat) {
  TempDir dir;
  dir.Write("x.cfg", Config({"logfile=nul", "wait=??-???-????, 12:00:?? *Write_list",
                             "wait=30-FEB-????, 12:00:00 *Write_list"}));
  const int count = 700;
  const std::string from = " --from '1-MAR-2027, 12:00:30.00' x";
  const ToolRun run = RunTool(dir, "next --json --count " + std::to_string(count) + from, "TZ=UTC");
  ASSERT_EQ(run.code, 0) << run.err;
  const Json doc = ParseJson(run.out);
  const std::vector<Json>& records = doc["records"].items;
  ASSERT_EQ(records.size(), 2u) << run.out.substr(0, 400);
  const std::vector<Json>& daily = records[0]["windows"].items;
  ASSERT_EQ(daily.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(daily[0]["first"].text, " 1-MAR-2027, 12:00:30.00");
  EXPECT_TRUE(daily[0]["already_open"].boolean);
  for (std::size_t i = 1; i < daily.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(daily[i]["already_open"].boolean);
    const long long apart =
        daily[i]["first_utc_hundredths"].number - daily[i - 1]["first_utc_hundredths"].number;
    EXPECT_EQ(apart, i == 1 ? 8640000 - 3000 : 8640000);
  }
  EXPECT_EQ(records[1]["kind"].text, "never");

  const ToolRun text = RunTool(dir, "next --count " + std::to_string(count) + from, "TZ=UTC");
  ASSERT_EQ(text.code, 0) << text.err;
  const std::vector<std::string> lines = SplitLines(text.out);
  // The heading, the record's line and its windows, the other record's two.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(1 + 1 + count + 2));
  EXPECT_EQ(lines[2 + count - 1].substr(0, 28), "  28-JAN-2029, 12:00:00.00 .");
  EXPECT_EQ(lines.back(), "  never");
}

INSTANTIATE_TEST_SUITE_P(Zones, MavikConfigNextTest,
                         ::testing::Values("CET-1CEST,M3.5.0,M10.5.0/3", "Europe/Berlin"));

TEST(MavikConfigCompileTest, CompiledFileLoadsAsTheTextFileReads) {
  TempDir dir;
  dir.Write("x.cfg", Config({"  Wait\t = ??-???-????, 12:00:00 *Write_list ", "no entry here",
                             "=skipped", "logfile=nul", "a = b = c"},
                            "\r\n"));
  ToolRun run = RunTool(dir, "compile x.cfg y.cf");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(dir.Read("y.cf"), Rec("WAIT") + Rec(" ??-???-????, 12:00:00 *Write_list ") +
                                  Rec("LOGFILE") + Rec("nul") + Rec("A") + Rec(" b = c"));
  run = RunTool(dir, "dump y.cf");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "WAIT= ??-???-????, 12:00:00 *Write_list \nLOGFILE=nul\nA= b = c\n");
  // Never over the input, and no temporary file left behind.
  run = RunTool(dir, "compile x.cfg ./x.cfg");
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err, "mavik-config: ./x.cfg: is the input file; it is never written over\n");
  run = RunTool(dir, "compile missing.cfg z.cf");
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err, "mavik-config: missing.cfg: No such file or directory\n");
  EXPECT_FALSE(dir.Exists("z.cf"));
  // The compiled file's entries are named by their offsets.
  run = RunTool(dir, "check y");
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(run.out.find("y.cf@61: warning: key A is never read"), std::string::npos) << run.out;
}

TEST(MavikConfigDumpTest, ByteBuiltFileMarksAndDamage) {
  TempDir dir;
  // The example of the format: 21 bytes for LOGFILE=C:\A.LOG.
  dir.Write("a.cf", std::string("\x08\x00\x07"
                                "LOGFILE"
                                "\x09\x00\x08"
                                "C:\\A.LOG",
                                21) +
                        Rec("ECHO") + Rec("a\rb") + Rec("echo") + Rec(""));
  ToolRun run = RunTool(dir, "dump a.cf");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "LOGFILE=C:\\A.LOG\n! ECHO=a\\x0db\n! echo=\n");

  struct Damage {
    std::string bytes;
    const char* err;
  } const damages[] = {
      {Rec("ECHO") + std::string("\x04\x00\x03"
                                 "ab",
                                 5),
       "mavik-config: d.cf: damaged at offset 7: ends inside a record\n"},
      {Rec("ECHO"),
       "mavik-config: d.cf: damaged at offset 0: ends after a key without its value\n"},
      {Rec("ECHO") + Rec("x") + std::string("\x00\x00", 2),
       "mavik-config: d.cf: damaged at offset 11: bad record length\n"},
  };
  for (const Damage& d : damages) {
    dir.Write("d.cf", d.bytes);
    run = RunTool(dir, "dump d.cf");
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, d.err);
  }
  // The whole entries before the damage are shown.
  EXPECT_EQ(run.out, "ECHO=x\n");
}

TEST(MavikConfigUsageTest, BadUsageIsOneLineAndExitTwo) {
  TempDir dir;
  const char* const bad[] = {"",
                             "frobnicate",
                             "check",
                             "check a b",
                             "check --bogus x",
                             "next --count 0 x",
                             "next --count",
                             "next --from 'not a stamp' x",
                             "compile a.cfg",
                             "dump missing.cf"};
  for (const char* arguments : bad) {
    SCOPED_TRACE(arguments);
    const ToolRun run = RunTool(dir, arguments);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err.rfind("mavik-config: ", 0), 0u) << run.err;
    EXPECT_EQ(SplitLines(run.err).size(), 1u) << run.err;
  }
  EXPECT_EQ(RunTool(dir, "--version").out, "mavik-config 1.03\n");
  EXPECT_NE(RunTool(dir, "--help").out.find("Usage: mavik-config COMMAND"), std::string::npos);
}

}  // namespace
}  // namespace mavik::e2e
