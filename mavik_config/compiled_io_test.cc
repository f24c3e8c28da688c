/*
 * Checks that a store written in compiled form loads back unchanged, and which entries a dump line
 * has to mark. StoreOfText and StoreOfCompiled each set up a fresh program, read one file and
 * return its store as CompiledBytes, so that two stores compare as plain strings. Generated files
 * and the output live in a ScratchDir; the corpus is read where it lies in the source tree.
 */
#include "mavik_config/compiled_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "config/compiled_file.h"
#include "config/config_file.h"
#include "mavik_config/quiet_platform.h"
#include "program/program.h"

namespace mavik {
namespace {

// Both readers get the same heap, so a difference between two stores cannot come from its size.
constexpr std::size_t kBigHeap = 4 * 1024 * 1024;

// A temporary folder of the test's own, removed with what it holds.
class ScratchDir {
 public:
  ScratchDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("mavik-compiled-io-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    // With an error_code remove_all reports a failure there; an exception leaving a destructor
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the folder while the other object still uses it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string path() const { return path_.string(); }
  std::string PathOf(const std::string& name) const { return (path_ / name).string(); }
  void Write(const std::string& name, const std::string& content) const {
    // Binary keeps line ends and 0x1a as given. The unnamed stream closes at the end of the
    // statement, so the file is complete when Write returns.
    std::ofstream(PathOf(name), std::ios::binary) << content;
  }

 private:
  std::filesystem::path path_;
};

// The store's nodes after the text reader read the file.
std::string StoreOfText(const std::string& path) {
  // Declared before program, and so destroyed after it, as program is built on its platform.
  QuietPlatform quiet("", kBigHeap);
  Program program(quiet.platform());
  ReadConfigFile(program, ShortString(path));
  return CompiledBytes(program.store);
}

std::string StoreOfCompiled(const std::string& path) {
  QuietPlatform quiet("", kBigHeap);
  Program program(quiet.platform());
  LoadCompiledFile(program, ShortString(path));
  return CompiledBytes(program.store);
}

TEST(CompiledIoTest, RoundTripOverTheFuzzCorpusAndGeneratedFiles) {
  ScratchDir dir;
  std::vector<std::string> inputs;
  for (const auto& entry :
       std::filesystem::directory_iterator(MAVIK_SOURCE_DIR "/config/fuzz_corpus")) {
    inputs.push_back(entry.path().string());
  }
  // A fixed seed makes the same files on each run with the same standard library, so a failing one
  // can be made again.
  std::mt19937 rng(7);
  // Heavy in separators, blanks and line ends, to reach the reader's edge cases. A hex digit
  // straight after \x1a would be taken into the escape.
  const std::string alphabet = "ab =%\t\r\n\x1a?*!.-,:0123456789WAITwait";
  for (int i = 0; i < 200; ++i) {
    std::string text;
    const int n = std::uniform_int_distribution<int>(0, 2000)(rng);
    for (int j = 0; j < n; ++j) {
      text += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
    }
    const std::string name = "gen" + std::to_string(i) + ".cfg";
    dir.Write(name, text);
    inputs.push_back(dir.PathOf(name));
  }
  int entries = 0;
  for (const std::string& in : inputs) {
    SCOPED_TRACE(in);
    const std::string store = StoreOfText(in);
    // Counts inputs that gave a store at all; without the check below, a reader that read nothing
    // would pass.
    entries += store.size() > 0;
    const std::string out = dir.PathOf("out.cf");
    // The name is the same each time, so from the second input on the rename replaces an existing
    // file. ASSERT, because a failed write would leave the previous input's file to be compared.
    ASSERT_EQ(WriteFileInPlace(out, store), "");
    EXPECT_EQ(StoreOfCompiled(out), store);
  }
  EXPECT_GT(entries, 100);
  // Only the output is left: no temporary file behind.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    files += e.path().filename().string().find(".tmp") != std::string::npos;
  }
  EXPECT_EQ(files, 0);
}

// The value's blanks and "=" do not mark a line, as the first "=" ends the key; an "=" in the key
// does.
TEST(CompiledIoTest, DumpLinesMarkWhatATextLineCannotHold) {
  struct Case {
    const char* key;
    std::string value;
    const char* line;
  } const cases[] = {
      {"LOGFILE", "C:\\A.LOG", "LOGFILE=C:\\A.LOG"},
      {"A", " b = c ", "A= b = c "},
      {"", "empty key", "=empty key"},
      {"ECHO", "a\rb", "! ECHO=a\\x0db"},
      {"ECHO", std::string("a\x1a", 2), "! ECHO=a\\x1a"},
      {"echo", "lower-case key", "! echo=lower-case key"},
      {"A=B", "c", "! A=B=c"},
      {"TWO  BLANKS", "x", "! TWO  BLANKS=x"},
  };
  for (const Case& c : cases) EXPECT_EQ(DumpLine(c.key, c.value), c.line) << c.key;
}

}  // namespace
}  // namespace mavik
