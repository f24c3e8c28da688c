#ifndef MAVIK_PLATFORM_PROGRAM_PATH_H_
#define MAVIK_PLATFORM_PROGRAM_PATH_H_

#include <string>

namespace mavik {

/// The path by which the running program was started, made absolute but with
/// symbolic links left as they are; empty when it cannot be told.
class ProgramPath {
 public:
  virtual ~ProgramPath() = default;
  virtual std::string Get() = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_PROGRAM_PATH_H_
