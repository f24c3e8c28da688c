/*
 * Builds the records of a compiled configuration file by appending to a string, from a raw store
 * node or from a text.
 */
#include "config/compiled_file_format.h"

namespace mavik {

namespace {

void AppendHeader(std::string& out, std::size_t length) {
  out += static_cast<char>(length & 0xff);
  out += static_cast<char>(length >> 8 & 0xff);
}

}  // namespace

void AppendRecord(std::string& out, const std::uint8_t* bytes, std::uint16_t size) {
  AppendHeader(out, size);
  // With size 0 bytes may be null, and the header stands alone.
  if (size > 0) out.append(reinterpret_cast<const char*>(bytes), size);
}

std::string TextRecord(std::string_view text) {
  std::string record;
  AppendHeader(record, text.size() + 1);
  record += static_cast<char>(text.size());
  record += text;
  return record;
}

}  // namespace mavik
