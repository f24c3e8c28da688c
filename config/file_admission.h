#ifndef MAVIK_CONFIG_FILE_ADMISSION_H_
#define MAVIK_CONFIG_FILE_ADMISSION_H_

#include <string>

#include "config/read_observer.h"
#include "platform/read_files.h"
#include "program/program.h"
#include "support/short_string.h"

namespace mavik {

/// A main file (NAME.cfg, NAME.cf), without which the start makes no sense,
/// or a further one (include, load), which the start can go on without.
enum class ConfigFileRole { kMain, kFurther };

/// Opens a configuration file for its reader, the one way every reader opens
/// one. A handle >= 0, or -errno when the reader is to go on as for a file
/// that does not open:
/// - a file that is not a regular file (a FIFO, a directory, a device other
///   than the DOS names con and nul) is refused with a line on the screen
///   channel (-EISDIR, -ENODEV);
/// - a main file that is there but does not open or is refused stops the
///   start (kUnreadableConfigurationCode); an absent one gives -ENOENT;
/// - run as root, a file that someone else could write stops the start
///   (kUnsafeConfigurationCode).
/// A stop signal that is pending ends the start here. observer, if any, is
/// told of a refusal, an unsafe file and a failed main file.
int OpenConfigFile(Program& program, const ShortString& name, bool compiled, ConfigFileRole role,
                   ReadObserver* observer = nullptr);

/// Why a waiter running as root does not read a file with these facts (its
/// owner and mode named), or empty when it does.
std::string UnsafeReason(const FileFacts& facts);

}  // namespace mavik

#endif  // MAVIK_CONFIG_FILE_ADMISSION_H_
