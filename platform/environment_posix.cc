#include <cstdlib>
#include <memory>
#include <string>

#include "platform/environment.h"
#include "platform/services.h"

namespace mavik {

namespace {

class PosixEnvironment final : public Environment {
 public:
  std::string Get(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (value != nullptr) return value;
    // DOS always sets COMSPEC; here an unset one means the system's shell.
    // Set but empty stays empty, so that the start of a command fails.
    if (name == "COMSPEC") return "/bin/sh";
    return std::string();
  }
};

}  // namespace

std::unique_ptr<Environment> MakeNativeEnvironment() {
  return std::make_unique<PosixEnvironment>();
}

}  // namespace mavik
