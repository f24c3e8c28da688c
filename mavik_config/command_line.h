#ifndef MAVIK_MAVIK_CONFIG_COMMAND_LINE_H_
#define MAVIK_MAVIK_CONFIG_COMMAND_LINE_H_

// mavik-config's command line, read as GNU tools read theirs (getopt_long):
// "mavik-config [--help|--version] COMMAND [OPTIONS] OPERANDS", long options
// as --name=value or --name value, in any order among the operands, unique
// prefixes of their names, and "--" before operands that start with '-'.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace mavik {

struct OptionSpec {
  const char* name;  // without the "--"
  bool takes_value;
};

/// A subcommand and what it takes; every one takes --help as well.
struct SubcommandSpec {
  const char* name;
  std::vector<OptionSpec> options;
  std::size_t operands;       // exactly this many
  const char* operand_names;  // for the messages, e.g. "IN.cfg OUT.cf"
};

struct CommandLine {
  enum class Kind { kRun, kHelp, kVersion, kUsageError };
  Kind kind = Kind::kUsageError;
  const SubcommandSpec* subcommand = nullptr;  // kRun
  /// The options given, by name: the value, or "" for one without; the last
  /// of a repeated option counts.
  std::map<std::string, std::string> options;
  std::vector<std::string> operands;
  /// kUsageError: shown as "mavik-config: WHAT: REASON".
  std::string what;
  std::string reason;

  bool Has(const std::string& name) const { return options.count(name) != 0; }
  std::string Value(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() ? std::string() : it->second;
  }
};

/// Reads argv (argv[0] the program) against the table of subcommands.
CommandLine ParseCommandLine(int argc, char* const* argv,
                             const std::vector<SubcommandSpec>& subcommands);

}  // namespace mavik

#endif  // MAVIK_MAVIK_CONFIG_COMMAND_LINE_H_
