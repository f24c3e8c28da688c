#ifndef MAVIK_CONFIG_COMPILED_FILE_FORMAT_H_
#define MAVIK_CONFIG_COMPILED_FILE_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mavik {

// A compiled configuration file is the store written out: its nodes in
// store order, a key's and its value's in turn, with nothing before, between
// or after them. Each node is one record: its length L in two bytes, low
// byte first, then its L bytes, which hold one stored text (a length byte k
// and k characters, so L = k + 1). The loader, mavik-config's writer and the
// tests' files all take the layout from here.

constexpr std::size_t kRecordHeaderSize = 2;
/// The longest record: a stored text of 255 characters.
constexpr std::uint16_t kMaxRecordLength = 256;

/// The length a record's two header bytes give.
inline std::uint16_t DecodeRecordLength(std::uint8_t low, std::uint8_t high) {
  return static_cast<std::uint16_t>(low | (high << 8));
}
/// A length the loader takes: at least the length byte, at most a whole text.
inline bool RecordLengthFits(std::uint16_t length) {
  return length >= 1 && length <= kMaxRecordLength;
}
/// True when a record's bytes hold exactly one stored text: its length byte
/// counts the rest.
inline bool RecordHoldsOneText(const std::uint8_t* bytes, std::uint16_t length) {
  return bytes[0] + 1 == length;
}

/// Appends a record of size bytes (a store node) to out.
void AppendRecord(std::string& out, const std::uint8_t* bytes, std::uint16_t size);
/// The record of one stored text, its length byte the text's length cut to
/// a byte (a text over 255 characters gives a record the loader refuses).
std::string TextRecord(std::string_view text);

}  // namespace mavik

#endif  // MAVIK_CONFIG_COMPILED_FILE_FORMAT_H_
