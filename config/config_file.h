#ifndef MAVIK_CONFIG_CONFIG_FILE_H_
#define MAVIK_CONFIG_CONFIG_FILE_H_

#include "config/file_admission.h"
#include "config/read_observer.h"
#include "program/program.h"
#include "support/short_string.h"

namespace mavik {

/// Reads one key=value text configuration file into the store. A main file
/// that is there but cannot be read stops the start (OpenConfigFile).
/// observer, if any, hears where each entry comes from.
void ReadConfigFile(Program& program, ShortString name,
                    ConfigFileRole role = ConfigFileRole::kFurther,
                    ReadObserver* observer = nullptr);
/// The file's name as the load line gives it: lower-cased, without its folder.
ShortString LoadLineName(const ShortString& name);

}  // namespace mavik

#endif  // MAVIK_CONFIG_CONFIG_FILE_H_
