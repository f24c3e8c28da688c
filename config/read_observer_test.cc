// The readers tell an observer where each entry comes from; what they do
// otherwise is the same with or without one.
#include "config/read_observer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/compiled_file.h"
#include "config/config_file.h"
#include "tests/test_program.h"
#include "tests/test_texts.h"

namespace mavik {
namespace {

// Turns each call into one line of text, in call order, so that a single comparison checks both
// what was told and its sequence. The calls it does not override fall to the empty defaults of
// ReadObserver.
class Told final : public ReadObserver {
 public:
  void FileOpened(const ShortString& name, bool compiled, int error) override {
    lines.push_back("open " + name.str() + (compiled ? " compiled " : " text ") +
                    std::to_string(error));
  }
  void EntryRead(const ShortString& name, bool, std::int64_t place, const ShortString& key,
                 const ShortString& value) override {
    lines.push_back(name.str() + "@" + std::to_string(place) + " " + key.str() + "=" + value.str());
  }
  void FileDamaged(const ShortString& name, std::int64_t offset, std::string_view what) override {
    lines.push_back("damage " + name.str() + "@" + std::to_string(offset) + " " +
                    std::string(what));
  }
  std::vector<std::string> lines;
};

using Lines = std::vector<std::string>;

TEST(ReadObserverTest, TextLinesCountSkippedLines) {
  TestProgram t;
  Told told;
  t.read_files.files["a.cfg"] = "comment\r\n wait = x\r\n=off\r\necho=y";
  ReadConfigFile(t.program, "a.cfg", ConfigFileRole::kFurther, &told);
  ReadConfigFile(t.program, "missing.cfg", ConfigFileRole::kFurther, &told);
  EXPECT_EQ(told.lines, (Lines{"open a.cfg text 0", "a.cfg@2 WAIT= x", "a.cfg@4 ECHO=y",
                               "open missing.cfg text -2"}));
}

TEST(ReadObserverTest, CompiledRecordsByOffsetAndDamage) {
  TestProgram t;
  Told told;
  // A record takes three bytes more than its text. The WAIT pair fills bytes 0 to 10, so the ECHO
  // key starts at 11; its pair takes 12 bytes, which puts the damaged record at 23. Entries before
  // the damage have been told by then.
  t.read_files.files["a.cf"] =
      // 7 + 4 bytes, 7 + 5 bytes, then a record cut short.
      CompiledPair("WAIT", "x") + CompiledPair("ECHO", "yz") + std::string("\x03\x00\x01", 3);
  EXPECT_EQ(ExitCodeOf([&] { LoadCompiledFile(t.program, "a.cf", &told); }), 67);
  EXPECT_EQ(told.lines, (Lines{"open a.cf compiled 0", "a.cf@0 WAIT=x", "a.cf@11 ECHO=yz",
                               "damage a.cf@23 ends inside a record."}));
}

TEST(ReadObserverTest, TheStoreIsTheSameWithoutOne) {
  const std::string text = "a=1\r\n b =2\r\nc";
  TestProgram with;
  TestProgram without;
  Told told;
  with.read_files.files["a.cfg"] = text;
  without.read_files.files["a.cfg"] = text;
  ReadConfigFile(with.program, "a.cfg", ConfigFileRole::kFurther, &told);
  ReadConfigFile(without.program, "a.cfg");
  EXPECT_EQ(StoreTexts(with.program), StoreTexts(without.program));
  EXPECT_EQ(with.terminal.report, without.terminal.report);
}

}  // namespace
}  // namespace mavik
