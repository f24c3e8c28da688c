/*
 * Builds JSON by appending to one string, with two flags in place of a stack of open levels.
 * Values get their comma from BeforeValue; Open marks the new level empty, and Close marks the
 * outer one as holding a value, which is all that has to be remembered. The caller pairs opens
 * with closes and gives each value in an object its Key.
 */
#include "mavik_config/json.h"

namespace mavik {

void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_) out_ += ',';
  first_ = false;
}

void JsonWriter::Open(char c) {
  BeforeValue();
  out_ += c;
  first_ = true;
}

void JsonWriter::Close(char c) {
  out_ += c;
  first_ = false;
}

void JsonWriter::Key(std::string_view key) {
  String(key);
  out_ += ':';
  // Set after String, which would otherwise use the flag up on the key itself and leave out its
  // comma.
  after_key_ = true;
}

void JsonWriter::String(std::string_view text) {
  BeforeValue();
  static constexpr char kHex[] = "0123456789abcdef";
  out_ += '"';
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out_ += '\\';
      out_ += ch;
    } else if (c < 0x20 || c == 0x7f) {
      out_ += "\\u00";
      out_ += kHex[c >> 4];
      out_ += kHex[c & 15];
    } else if (c >= 0x80) {
      // The byte as the code point of its number, in UTF-8's two bytes.
      out_ += static_cast<char>(0xc0 | (c >> 6));
      // 0xe9 becomes 0xc3 0xa9: 0xe9 >> 6 is 3, and 0xe9 & 0x3f is 0x29.
      out_ += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      out_ += ch;
    }
  }
  out_ += '"';
}

void JsonWriter::Number(std::int64_t n) {
  BeforeValue();
  out_ += std::to_string(n);
}

void JsonWriter::Bool(bool b) {
  BeforeValue();
  out_ += b ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

}  // namespace mavik
