#ifndef MAVIK_CONFIG_COMPILED_FILE_H_
#define MAVIK_CONFIG_COMPILED_FILE_H_

#include "config/read_observer.h"
#include "program/program.h"
#include "support/short_string.h"

namespace mavik {

/// Appends the records of a compiled configuration file to the store; a file
/// that does not open is the fatal stop of exit code 67. observer, if any,
/// hears where each entry comes from.
void LoadCompiledFile(Program& program, ShortString name, ReadObserver* observer = nullptr);

}  // namespace mavik

#endif  // MAVIK_CONFIG_COMPILED_FILE_H_
