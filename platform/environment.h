#ifndef MAVIK_PLATFORM_ENVIRONMENT_H_
#define MAVIK_PLATFORM_ENVIRONMENT_H_

#include <string>

namespace mavik {

/// The process environment.
class Environment {
 public:
  virtual ~Environment() = default;
  /// The value of the variable, empty when it is missing. COMSPEC that is not
  /// set at all answers the system's command interpreter, as DOS always has one.
  virtual std::string Get(const std::string& name) = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_ENVIRONMENT_H_
