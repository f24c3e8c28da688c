#ifndef MAVIK_PLATFORM_COMMAND_SEARCH_H_
#define MAVIK_PLATFORM_COMMAND_SEARCH_H_

#include <string>

#include "platform/environment.h"

namespace mavik {

// How the command interpreter that runs a command line (COMSPEC) finds the
// program that the line's first word names, for telling beforehand that a
// command will not start.

/// True when the word is one of the interpreter's own commands.
bool IsInterpreterCommand(const std::string& word);

/// True when the word names its file with a folder, so no PATH search is made.
bool NamesItsFolder(const std::string& word);

/// True when the interpreter would find a program for the word: the file
/// itself when it names its folder, else in the folders of PATH.
bool ProgramFound(const std::string& word, Environment& environment);

/// The exit code in the exit word of a command whose program is not found.
int NotFoundExitCode();

}  // namespace mavik

#endif  // MAVIK_PLATFORM_COMMAND_SEARCH_H_
