#ifndef MAVIK_MAVIK_CONFIG_COMPILED_IO_H_
#define MAVIK_MAVIK_CONFIG_COMPILED_IO_H_

#include <string>

#include "store/block_list.h"

namespace mavik {

/// The compiled form of a store: every node as its size in two bytes, low
/// byte first, and its bytes.
std::string CompiledBytes(const BlockList& store);

/// Writes bytes to a new file beside out and renames it into place, so out is
/// either the old file or the whole new one. Empty, or the reason it failed.
std::string WriteFileInPlace(const std::string& out, const std::string& bytes);

/// An entry as one dump line: KEY=value; one that the text reader could not
/// give back (a line end or Ctrl-Z in it, a key not in the reader's form) is
/// marked with "! " in front and its control bytes as \xNN.
std::string DumpLine(const std::string& key, const std::string& value);

}  // namespace mavik

#endif  // MAVIK_MAVIK_CONFIG_COMPILED_IO_H_
