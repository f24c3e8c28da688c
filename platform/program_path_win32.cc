#include <windows.h>

#include <memory>
#include <string>

#include "platform/services.h"

namespace mavik {

namespace {

constexpr std::size_t kMaxPath = 255;

// The module's own file, as Windows started it: C:\UTIL\SCHED.EXE, with its
// extension, so that the configuration is SCHED.cf and SCHED.cfg beside it.
std::string ModulePath() {
  std::wstring wide(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    if (n == 0) return std::string();
    if (n < wide.size()) {
      wide.resize(n);
      break;
    }
    if (wide.size() >= 32768) return std::string();
    wide.resize(wide.size() * 2);
  }
  // Into the program's own 8-bit text, the active code page.
  int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                 nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string path(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), path.data(), size,
                      nullptr, nullptr);
  if (path.size() > kMaxPath) path.resize(kMaxPath);
  return path;
}

}  // namespace

// Windows tells the program's path itself; argv[0] is not needed.
std::string NativeProgramPath(const char* /*argv0*/) { return ModulePath(); }

}  // namespace mavik
