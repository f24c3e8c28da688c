/*
 * Tells beforehand whether sh would find a program for a word, by looking at files and running
 * nothing. A word with a slash is tested as a path, any other is tried in the PATH folders in
 * order. ProgramFound does not consult the built-in words, so a word such as "cd" needs
 * IsInterpreterCommand as well.
 */
#include <filesystem>
#include <string>

#include "platform/command_search.h"

namespace mavik {

namespace {

namespace fs = std::filesystem;

// Commands sh has built in, so that no PATH lookup finds them.
const char* const kShellWords[] = {
    ".",    ":",     "[",      "alias", "bg",     "break",    "cd",     "command", "continue",
    "echo", "eval",  "exec",   "exit",  "export", "false",    "fg",     "for",     "if",
    "jobs", "kill",  "printf", "pwd",   "read",   "readonly", "return", "set",     "shift",
    "test", "times", "trap",   "true",  "type",   "ulimit",   "umask",  "unalias", "unset",
    "wait", "while", "until",  "case",  "{",      "(",        "!"};

// Symbolic links are followed, and a failed lookup gives false instead of throwing. A folder fails
// whatever its execute bits.
bool Runnable(const fs::path& p) {
  std::error_code ignored;
  const fs::file_status s = fs::status(p, ignored);
  return fs::is_regular_file(s) &&
         (s.permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                             fs::perms::others_exec)) != fs::perms::none;
}

}  // namespace

bool IsInterpreterCommand(const std::string& word) {
  for (const char* w : kShellWords) {
    if (word == w) return true;
  }
  return false;
}

bool NamesItsFolder(const std::string& word) { return word.find('/') != std::string::npos; }

bool ProgramFound(const std::string& word, Environment& environment) {
  if (NamesItsFolder(word)) return Runnable(word);
  const std::string path = environment.Get("PATH");
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = path.find(':', start);
    const std::string dir = path.substr(start, colon == std::string::npos ? colon : colon - start);
    // An empty entry is the current folder.
    if (Runnable((dir.empty() ? fs::path(".") : fs::path(dir)) / word)) return true;
    // Checked after the lookup, so that the last entry, with no colon behind it, is tried too.
    if (colon == std::string::npos) return false;
    start = colon + 1;
  }
}

// sh's answer for a command it cannot find.
int NotFoundExitCode() { return 127; }

}  // namespace mavik
