#ifndef MAVIK_CONFIG_STARTUP_H_
#define MAVIK_CONFIG_STARTUP_H_

#include "config/read_observer.h"
#include "program/program.h"
#include "support/short_string.h"

namespace mavik {

/// Empties the store, installs the shutdown sequence, reads the configuration
/// and logs the begin.
void ConfigStartup(Program& program);
/// Derives the two main file names from the program path and loads them.
/// observer, if any, hears of every file and entry the readers meet.
void FindConfiguration(Program& program, ReadObserver* observer = nullptr);
/// Reads the main text file, then its include, load, echo and command entries.
void LoadConfiguration(Program& program, ShortString text_main_file,
                       ReadObserver* observer = nullptr);
/// The compiled main file's name for a program path (".cf" in place of a
/// trailing ".xxx" extension, else appended); the text one adds "g".
ShortString CompiledMainFileName(ShortString program_path);

}  // namespace mavik

#endif  // MAVIK_CONFIG_STARTUP_H_
