#include <filesystem>
#include <string>
#include <vector>

#include "platform/command_search.h"

namespace mavik {

namespace {

namespace fs = std::filesystem;

// Commands cmd.exe has built in, so that no PATH lookup finds them.
const char* const kCmdWords[] = {
    "assoc",  "break", "call", "cd",    "chdir",    "cls",    "color",  "copy",  "date",
    "del",    "dir",   "echo", "echo.", "endlocal", "erase",  "exit",   "for",   "ftype",
    "goto",   "if",    "md",   "mkdir", "mklink",   "move",   "path",   "pause", "popd",
    "prompt", "pushd", "rd",   "rem",   "ren",      "rename", "rmdir",  "set",   "setlocal",
    "shift",  "start", "time", "title", "type",     "ver",    "verify", "vol"};

std::string Lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t semicolon = list.find(';', start);
    std::string part =
        list.substr(start, semicolon == std::string::npos ? semicolon : semicolon - start);
    if (part.size() >= 2 && part.front() == '"' && part.back() == '"') {
      part = part.substr(1, part.size() - 2);
    }
    if (!part.empty()) parts.push_back(part);
    if (semicolon == std::string::npos) return parts;
    start = semicolon + 1;
  }
}

bool IsFile(const fs::path& p) {
  std::error_code ignored;
  return fs::is_regular_file(p, ignored);
}

// The name as given when it has an extension, then with each extension of
// PATHEXT, as cmd.exe tries them.
bool FoundAs(const std::string& name, const std::vector<std::string>& extensions) {
  const std::size_t last_separator = name.find_last_of("\\/:");
  const std::size_t dot = name.rfind('.');
  const bool has_extension =
      dot != std::string::npos && (last_separator == std::string::npos || dot > last_separator);
  if (has_extension && IsFile(name)) return true;
  for (const std::string& extension : extensions) {
    if (IsFile(name + extension)) return true;
  }
  return false;
}

}  // namespace

bool IsInterpreterCommand(const std::string& word) {
  const std::string lower = Lower(word);
  for (const char* w : kCmdWords) {
    if (lower == w) return true;
  }
  return false;
}

bool NamesItsFolder(const std::string& word) {
  return word.find_first_of("\\/:") != std::string::npos;
}

bool ProgramFound(const std::string& word, Environment& environment) {
  std::string name = word;
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    name = name.substr(1, name.size() - 2);
  }
  std::string pathext = environment.Get("PATHEXT");
  if (pathext.empty()) pathext = ".COM;.EXE;.BAT;.CMD";
  const std::vector<std::string> extensions = Split(pathext);
  if (NamesItsFolder(name)) return FoundAs(name, extensions);
  // cmd.exe looks in the current folder before the folders of PATH.
  if (FoundAs(name, extensions)) return true;
  for (const std::string& folder : Split(environment.Get("PATH"))) {
    if (FoundAs((fs::path(folder) / name).string(), extensions)) return true;
  }
  return false;
}

// cmd.exe ends with 9009 when it cannot find a command; the exit word keeps
// its low byte.
int NotFoundExitCode() { return 9009 & 0xFF; }

}  // namespace mavik
