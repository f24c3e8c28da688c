#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/services.h"

namespace mavik {

namespace {

constexpr std::size_t kMaxPath = 255;

std::string WorkingDirectory() {
  std::string buffer(4096, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.c_str();
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

// Joins a relative path to the directory, dropping "." parts and doubled
// slashes. ".." is kept: with symbolic links it cannot be resolved by text.
std::string Absolute(const std::string& directory, std::string_view path) {
  std::string joined =
      path.starts_with('/') ? std::string(path) : directory + "/" + std::string(path);
  std::string clean;
  std::size_t i = 0;
  while (i < joined.size()) {
    std::size_t end = joined.find('/', i);
    if (end == std::string::npos) end = joined.size();
    std::string_view part(joined.data() + i, end - i);
    if (!part.empty() && part != ".") {
      clean += '/';
      clean += part;
    }
    i = end + 1;
  }
  return clean.empty() ? "/" : clean;
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The first entry of PATH that holds an executable file of that name, as the
// shell that started us would have found it; an empty entry is the working
// directory.
std::string SearchPath(const std::string& directory, const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::string();
  std::string_view entries(path);
  std::size_t i = 0;
  for (;;) {
    std::size_t end = entries.find(':', i);
    std::string_view entry = entries.substr(i, end == std::string_view::npos ? end : end - i);
    std::string candidate = Absolute(directory, entry.empty() ? "." : entry);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    if (IsFile(candidate) && access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string_view::npos) return std::string();
    i = end + 1;
  }
}

std::string SelfExe() {
  std::string buffer(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::string();
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

std::string FindProgram(const char* argv0) {
  std::string name = argv0 != nullptr ? argv0 : "";
  std::string directory = WorkingDirectory();
  std::string found;
  if (name.find('/') != std::string::npos) {
    // Links are left as they are: the name by which we were started picks
    // the configuration and the log name.
    if (!directory.empty() || name.starts_with('/')) {
      std::string absolute = Absolute(directory, name);
      if (IsFile(absolute)) found = absolute;
    }
  } else if (!name.empty() && !directory.empty()) {
    found = SearchPath(directory, name);
  }
  if (found.empty()) found = SelfExe();
  if (found.size() > kMaxPath) found.resize(kMaxPath);
  return found;
}

}  // namespace

std::string NativeProgramPath(const char* argv0) { return FindProgram(argv0); }

}  // namespace mavik
