/*
 * Turns argv into a CommandLine in two getopt_long passes: the first takes the program's own
 * options up to the command word, the second takes that command's options and operands from there
 * on. Both work on a Reading, a private copy of the words, because getopt_long may reorder the
 * pointers it is given. The passes share the C library's globals optind, optopt and optarg, so one
 * pass must be done with them before the next Reading is built. A refusal comes back as a
 * kUsageError value; nothing here prints or exits.
 */
#include "mavik_config/command_line.h"

#include <getopt.h>

#include <string>
#include <vector>

namespace mavik {

namespace {

// getopt_long's value for the table's option i.
constexpr int kFirstLong = 256;

CommandLine UsageError(std::string what, std::string reason) {
  CommandLine line;
  line.kind = CommandLine::Kind::kUsageError;
  line.what = std::move(what);
  line.reason = std::move(reason);
  return line;
}

// Runs getopt_long over words (words[0] names what is read, as argv[0] does)
// afresh: its state is the C library's, left over from any earlier reading.
struct Reading {
  // The pointers go into this->texts, the member, not into the parameter of the same name, which
  // may be gone by the time they are used. A copied Reading would still point into the first one's
  // texts, so pass it by reference.
  explicit Reading(const std::vector<std::string>& texts) : texts(texts) {
    for (std::string& t : this->texts) words.push_back(t.data());
    words.push_back(nullptr);
    optind = 0;  // both C libraries start over at 0
    opterr = 0;  // the messages are ours
  }
  int argc() const { return static_cast<int>(words.size()) - 1; }
  std::vector<std::string> texts;
  std::vector<char*> words;
};

// The message for what getopt_long refused: a known option whose value is
// missing or not wanted, or one it does not know.
CommandLine Refusal(const std::string& context, const Reading& reading,
                    const std::vector<OptionSpec>& options) {
  // Long options carry kFirstLong plus their index, above any character, so optopt tells them from
  // a refused letter: for "check", 256 is --json and 257 is --help.
  if (optopt >= kFirstLong && optopt < kFirstLong + static_cast<int>(options.size())) {
    const OptionSpec& o = options[static_cast<std::size_t>(optopt - kFirstLong)];
    return UsageError(std::string("--") + o.name,
                      o.takes_value ? "needs a value" : "takes no value");
  }
  std::string given;
  if (optopt > 0 && optopt < kFirstLong) {
    given = std::string("-") + static_cast<char>(optopt);
  } else if (optind >= 1 && optind <= reading.argc()) {
    // An unknown long option leaves optopt 0 and optind just past the word, so the word is the one
    // before; "--bogus=1" is cut to "--bogus".
    given = reading.words[static_cast<std::size_t>(optind - 1)];
    given = given.substr(0, given.find('='));
  }
  return UsageError(context.empty() ? given : context + " " + given, "unknown option");
}

}  // namespace

CommandLine ParseCommandLine(int argc, char* const* argv,
                             const std::vector<SubcommandSpec>& subcommands) {
  std::vector<std::string> texts;
  // A fixed name stands in for argv[0], which is not looked at, so argc may even be 0.
  texts.push_back("mavik-config");
  for (int i = 1; i < argc; ++i) texts.push_back(argv[i]);

  // The program's own options, up to the command ('+': the first operand
  // ends them).
  int first = 1;
  {
    Reading reading(texts);
    const option top[] = {{"help", no_argument, nullptr, 'h'},
                          {"version", no_argument, nullptr, 'V'},
                          {nullptr, 0, nullptr, 0}};
    for (;;) {
      const int got = getopt_long(reading.argc(), reading.words.data(), "+:h", top, nullptr);
      if (got == -1) break;
      CommandLine line;
      if (got == 'h') line.kind = CommandLine::Kind::kHelp;
      if (got == 'V') line.kind = CommandLine::Kind::kVersion;
      if (got == 'h' || got == 'V') return line;
      if (optopt == 'V') return UsageError("--version", "takes no value");
      if (optopt == 'h') return UsageError("--help", "takes no value");
      return Refusal("", reading, {});
    }
    // Saved now, since the second Reading sets optind back to 0.
    first = optind;
  }
  if (first >= static_cast<int>(texts.size())) {
    return UsageError("usage", "no command; try mavik-config --help");
  }
  const std::string name = texts[static_cast<std::size_t>(first)];
  if (name == "help") {
    CommandLine line;
    line.kind = CommandLine::Kind::kHelp;
    return line;
  }
  const SubcommandSpec* chosen = nullptr;
  for (const SubcommandSpec& s : subcommands) {
    if (name == s.name) chosen = &s;
  }
  if (chosen == nullptr) return UsageError(name, "unknown command; try mavik-config --help");

  // The command's options, among its operands in any order.
  std::vector<OptionSpec> options = chosen->options;
  // Added last, so the indexes of the command's own options stay as they are in its table. Refusal
  // must get this same vector for its index to fit.
  options.push_back({"help", false});
  std::vector<option> longs;
  for (std::size_t i = 0; i < options.size(); ++i) {
    longs.push_back({options[i].name, options[i].takes_value ? required_argument : no_argument,
                     nullptr, kFirstLong + static_cast<int>(i)});
  }
  longs.push_back({nullptr, 0, nullptr, 0});
  // The command word lands in slot 0, which getopt_long skips as the program's name, so it is not
  // among the operands.
  Reading reading(std::vector<std::string>(texts.begin() + first, texts.end()));
  CommandLine line;
  line.kind = CommandLine::Kind::kRun;
  // Points into the caller's table, which must outlive the result.
  line.subcommand = chosen;
  for (;;) {
    const int got = getopt_long(reading.argc(), reading.words.data(), ":", longs.data(), nullptr);
    if (got == -1) break;
    // No short letters are declared, so a value below kFirstLong is a refusal, ':' or '?'.
    if (got < kFirstLong) return Refusal(name, reading, options);
    const OptionSpec& o = options[static_cast<std::size_t>(got - kFirstLong)];
    // Stored under the table's full name, so "--co=2" is found as "count".
    line.options[o.name] = o.takes_value && optarg != nullptr ? optarg : "";
  }
  for (int i = optind; i < reading.argc(); ++i) {
    line.operands.push_back(reading.words[static_cast<std::size_t>(i)]);
  }
  // Tested before the operands are counted, so "check --help" needs no PROGRAM.
  if (line.Has("help")) {
    line.kind = CommandLine::Kind::kHelp;
    return line;
  }
  if (line.operands.size() != chosen->operands) {
    return UsageError(
        name, std::string(line.operands.size() < chosen->operands ? "missing "
                                                                  : "too many arguments; takes ") +
                  chosen->operand_names);
  }
  return line;
}

}  // namespace mavik
