/*
 * Turns a store into the bytes of a compiled file, puts bytes on disk, and renders one entry as a
 * line of text. To save a store, CompiledBytes builds the whole content in memory before
 * WriteFileInPlace opens anything, so the target is not touched until all is written. The
 * functions share no state.
 */
#include "mavik_config/compiled_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "config/compiled_file_format.h"
#include "support/text.h"

namespace mavik {

std::string CompiledBytes(const BlockList& store) {
  std::string bytes;
  for (const BlockNode* node = store.first; node != nullptr; node = node->next) {
    AppendRecord(bytes, node->data, node->size);
  }
  return bytes;
}

std::string WriteFileInPlace(const std::string& out, const std::string& bytes) {
  std::random_device random;
  char suffix[32];
  std::FILE* file = nullptr;
  std::string temp;
  for (int attempt = 0; attempt < 10 && file == nullptr; ++attempt) {
    std::snprintf(suffix, sizeof suffix, ".tmp%08x", static_cast<unsigned>(random()));
    temp = out + suffix;
    // "x": a new file only, never one that is there already.
    file = std::fopen(temp.c_str(), "wbx");
    // Only a name already taken is worth another try. Other errors end the loop with errno still
    // set for the message below.
    if (file == nullptr && errno != EEXIST) break;
  }
  if (file == nullptr) return std::strerror(errno);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  int error = ok ? 0 : errno;
  // Closing flushes what is buffered, so a full disk may show only here. The error of a failed
  // fwrite is kept over a later one.
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  std::error_code ec;
  if (ok) {
    std::filesystem::rename(temp, out, ec);
    if (!ec) return {};
  }
  // Reached when writing or renaming failed; out has not been replaced.
  std::filesystem::remove(temp, ec);
  return ok ? std::string("cannot rename into place") : std::strerror(error);
}

std::string DumpLine(const std::string& key, const std::string& value) {
  const auto breaks_line = [](const std::string& text) {
    for (char c : text) {
      if (c == '\r' || c == '\n' || c == 0x1a) return true;
    }
    return false;
  };
  // A key the text reader gives: normalized, upper-cased, no "=" in it.
  const std::string as_read = UpperText(NormalizedText(ShortString(key))).str();
  const bool marked = breaks_line(key) || breaks_line(value) || key != as_read ||
                      key.find('=') != std::string::npos;
  std::string line = key + "=" + value;
  if (!marked) return line;
  std::string escaped = "! ";
  for (char c : line) {
    const auto u = static_cast<unsigned char>(c);
    // The backslash is escaped too, so that in a marked line a "\x0d" typed as text differs from a
    // carriage return. Unmarked lines keep theirs: C:\A.LOG.
    if (u < 0x20 || u == 0x7f || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      escaped += hex;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace mavik
