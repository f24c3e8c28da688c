/*
 * Asks the system nothing: Get returns whatever path holds at that moment, so assigning path
 * changes later answers.
 */
#ifndef MAVIK_PLATFORM_PROGRAM_PATH_FAKE_H_
#define MAVIK_PLATFORM_PROGRAM_PATH_FAKE_H_

#include <string>

#include "platform/program_path.h"

namespace mavik {

class FakeProgramPath final : public ProgramPath {
 public:
  std::string Get() override { return path; }
  std::string path = "/opt/mavik/mavik";
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_PROGRAM_PATH_FAKE_H_
