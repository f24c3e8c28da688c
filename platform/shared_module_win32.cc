#include <string>

#include "platform/shared_module.h"

namespace mavik {

// Windows builds load no modules: the one there is serves the metrics,
// which they do not have.
void* LoadModuleFunction(const std::string& file_name, const char* /*function*/,
                         std::string* error) {
  if (error != nullptr) *error = file_name + ": no modules on Windows";
  return nullptr;
}

}  // namespace mavik
