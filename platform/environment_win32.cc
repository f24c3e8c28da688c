#include <windows.h>

#include <memory>
#include <string>

#include "platform/environment.h"
#include "platform/services.h"

namespace mavik {

namespace {

// cmd.exe in the system folder, where Windows keeps its interpreter.
std::string SystemInterpreter() {
  char folder[MAX_PATH + 1];
  UINT n = GetSystemDirectoryA(folder, sizeof folder);
  if (n == 0 || n >= sizeof folder) return "cmd.exe";
  return std::string(folder, n) + "\\cmd.exe";
}

class Win32Environment final : public Environment {
 public:
  std::string Get(const std::string& name) override {
    std::string value(256, '\0');
    for (;;) {
      SetLastError(ERROR_SUCCESS);
      DWORD n =
          GetEnvironmentVariableA(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (n == 0) {
        if (GetLastError() != ERROR_ENVVAR_NOT_FOUND) return std::string();  // set but empty
        // Not set at all: Windows always has an interpreter, as DOS did.
        if (name == "COMSPEC") return SystemInterpreter();
        return std::string();
      }
      if (n < value.size()) {
        value.resize(n);
        return value;
      }
      value.resize(n);  // n is the size needed, its terminating zero included
    }
  }
};

}  // namespace

std::unique_ptr<Environment> MakeNativeEnvironment() {
  return std::make_unique<Win32Environment>();
}

}  // namespace mavik
