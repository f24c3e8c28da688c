#ifndef MAVIK_CONFIG_RELOAD_H_
#define MAVIK_CONFIG_RELOAD_H_

#include <string>
#include <vector>

#include "program/program.h"
#include "store/block_list.h"
#include "support/short_string.h"

namespace mavik {

/// The main text file's name for the program path ("...cfg").
ShortString TextMainFileName(Program& program);
/// The compiled one's ("...cf").
ShortString CompiledMainFileName(Program& program);

/// Notes which of the main files are there now: one that is, and is gone at
/// a reload, refuses it.
void NoteMainFiles(Program& program);

/// Reads the whole configuration again as start-up does (the same readers,
/// order and heap) into fresh, an empty store, with nothing shown, logged or
/// run. The program's store is the running one before and after. False when
/// the read failed: program.reload says which file and why, and fresh holds
/// a part the caller clears.
bool ReadConfigurationAgain(Program& program, BlockList& fresh);

/// The configuration's files as the store names them: the two main files,
/// every include and every load entry, each once.
std::vector<std::string> ConfigurationFiles(Program& program);

}  // namespace mavik

#endif  // MAVIK_CONFIG_RELOAD_H_
