#ifndef MAVIK_CONFIG_CONFIG_FILE_H_
#define MAVIK_CONFIG_CONFIG_FILE_H_

#include "program/program.h"
#include "support/short_string.h"

namespace mavik {

/// Reads one key=value text configuration file into the store.
void ReadConfigFile(Program& program, ShortString name);

}  // namespace mavik

#endif  // MAVIK_CONFIG_CONFIG_FILE_H_
