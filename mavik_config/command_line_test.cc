/*
 * Feeds typed lines to ParseCommandLine and compares what it read, flattened to one line of text.
 * Parse builds an argv from a string, Shown renders the CommandLine that comes back, and the tests
 * hold pairs of the two. The three commands of the table differ in options and operand counts, so
 * that each kind of refusal has a command to provoke it.
 */
#include "mavik_config/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace mavik {
namespace {

// Lives as long as the program: the CommandLine that Parse returns points into it, and Shown reads
// the name there after Parse's own words are gone.
const std::vector<SubcommandSpec> kTable = {
    {"check", {{"json", false}}, 1, "PROGRAM"},
    {"next", {{"count", true}, {"from", true}, {"json", false}}, 1, "PROGRAM"},
    {"compile", {}, 2, "IN.cfg OUT.cf"},
};

// The words of text (split at blanks), behind the program's name.
CommandLine Parse(const std::string& text) {
  std::vector<std::string> words = {"mavik-config"};
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  // Pointers are taken only once words is complete; a later push_back could move the strings and
  // leave them dangling.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  // Ends the array as main's argv is ended; the count passed on leaves it out.
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(words.size()), argv.data(), kTable);
}

// What was read, in one line: "command [name=value ...] | operands".
std::string Shown(const CommandLine& line) {
  // Only kRun goes on past the switch, as the other kinds carry no subcommand to read a name from.
  switch (line.kind) {
    case CommandLine::Kind::kHelp:
      return "help";
    case CommandLine::Kind::kVersion:
      return "version";
    case CommandLine::Kind::kUsageError:
      return "error " + line.what + ": " + line.reason;
    case CommandLine::Kind::kRun:
      break;
  }
  std::string text = line.subcommand->name;
  // The map goes by name, so options show in that order however they were typed; one without a
  // value shows as "json=".
  for (const auto& [name, value] : line.options) text += " " + name + "=" + value;
  text += " |";
  for (const std::string& o : line.operands) text += " " + o;
  return text;
}

// Blanks split the words, so no line here can hold an empty operand or one with a blank in it.
// "--count=-1" is accepted because the parser hands values on as text; their range is the
// command's business.
TEST(CommandLineTest, AcceptedAndRefusedLines) {
  struct Case {
    const char* line;
    const char* read;
  };
  const Case cases[] = {
      // Accepted: both value forms, any order, prefixes, "--", the last of a repeat.
      {"check demo", "check | demo"},
      {"check --json demo", "check json= | demo"},
      {"check demo --json", "check json= | demo"},
      {"next --count=3 demo", "next count=3 | demo"},
      {"next --count 3 demo", "next count=3 | demo"},
      {"next demo --count 3 --from=1-MAR-2027", "next count=3 from=1-MAR-2027 | demo"},
      {"next --co=2 --js demo", "next count=2 json= | demo"},
      {"next --count=1 --count=4 demo", "next count=4 | demo"},
      {"next --count=-1 demo", "next count=-1 | demo"},
      {"check -- --json", "check | --json"},
      {"check -- -", "check | -"},
      {"check -", "check | -"},
      {"compile a.cfg b.cf", "compile | a.cfg b.cf"},
      {"--help", "help"},
      {"--he", "help"},
      {"-h", "help"},
      {"help", "help"},
      {"--version", "version"},
      {"check --help", "help"},
      {"next demo --help", "help"},
      // Refused, each with what is wrong.
      {"", "error usage: no command; try mavik-config --help"},
      {"frobnicate", "error frobnicate: unknown command; try mavik-config --help"},
      {"--bogus", "error --bogus: unknown option"},
      {"--version=2", "error --version: takes no value"},
      {"check", "error check: missing PROGRAM"},
      {"check a b", "error check: too many arguments; takes PROGRAM"},
      {"compile a.cfg", "error compile: missing IN.cfg OUT.cf"},
      {"check --bogus demo", "error check --bogus: unknown option"},
      {"check --bogus=1 demo", "error check --bogus: unknown option"},
      {"check -x demo", "error check -x: unknown option"},
      {"check --json=yes demo", "error --json: takes no value"},
      {"check --count=2 demo", "error check --count: unknown option"},
      {"next demo --count", "error --count: needs a value"},
      {"next demo --from", "error --from: needs a value"},
      {"compile --json a b", "error compile --json: unknown option"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shown(Parse(c.line)), c.read) << "mavik-config " << c.line;
  }
}

// The same reading twice gives the same: the C library's state from the
// first does not leak into the second.
TEST(CommandLineTest, ReadsAfreshEachTime) {
  // A refusal leaves optind near the end of its line. A reading that went on from there would
  // start past the --count of the next line.
  EXPECT_EQ(Shown(Parse("next demo --count")), "error --count: needs a value");
  EXPECT_EQ(Shown(Parse("next --count 2 demo")), "next count=2 | demo");
  EXPECT_EQ(Shown(Parse("next --count 2 demo")), "next count=2 | demo");
}

}  // namespace
}  // namespace mavik
