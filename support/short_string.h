/*
 * Keeps a text as a length byte and a fixed array inside the object, so copying the object copies
 * the text. Constructors and operators build on the two basic Append forms, which cut at the
 * capacity. The length alone marks the end: no NUL is stored after the text, and bytes beyond the
 * length mean nothing.
 */
#ifndef MAVIK_SUPPORT_SHORT_STRING_H_
#define MAVIK_SUPPORT_SHORT_STRING_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace mavik {

/// The one text type: at most 255 single-byte characters, held inline.
/// Every append beyond 255 characters drops the excess.
class ShortString {
 public:
  // Also the largest value length_ can hold, so a higher limit needs a wider length type.
  static constexpr std::size_t kMax = 255;

  ShortString() = default;
  // Reads up to the first NUL; a text that contains NUL must come in as a string_view with its
  // size.
  ShortString(const char* text) { Append(std::string_view(text)); }  // NOLINT
  ShortString(std::string_view text) { Append(text); }               // NOLINT
  explicit ShortString(const std::string& text) { Append(std::string_view(text)); }

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  const char* data() const { return chars_; }
  // Points into this object, so it must not outlive it.
  std::string_view view() const { return std::string_view(chars_, length_); }
  std::string str() const { return std::string(chars_, length_); }

  /// Character at position i, counted from 0 (the text's position i + 1).
  char operator[](std::size_t i) const { return chars_[i]; }
  // No bounds check, and writing never changes the length.
  char& operator[](std::size_t i) { return chars_[i]; }

  void Append(char c) {
    if (length_ < kMax) chars_[length_++] = c;
  }
  void Append(std::string_view text) {
    std::size_t room = kMax - length_;
    // With 254 characters held, "bcd" finds room for 1, so only b is copied.
    std::size_t n = text.size() < room ? text.size() : room;
    if (n > 0) std::memcpy(chars_ + length_, text.data(), n);
    length_ = static_cast<std::uint8_t>(length_ + n);
  }
  void Append(const ShortString& text) { Append(text.view()); }

  ShortString& operator+=(char c) {
    Append(c);
    return *this;
  }
  ShortString& operator+=(std::string_view text) {
    Append(text);
    return *this;
  }
  ShortString& operator+=(const ShortString& text) {
    Append(text.view());
    return *this;
  }
  // Without this overload a literal would convert equally well to string_view and ShortString, and
  // the call would be ambiguous.
  ShortString& operator+=(const char* text) {
    Append(std::string_view(text));
    return *this;
  }

  /// Removes n characters starting at position pos (from 0).
  void Erase(std::size_t pos, std::size_t n = 1) {
    if (pos >= length_) return;
    // Compared by subtraction, since pos + n could wrap for a huge n.
    if (n > length_ - pos) n = length_ - pos;
    // The ranges may overlap, hence memmove: erasing 2 at 1 from "abcde" moves "de" down to give
    // "ade".
    std::memmove(chars_ + pos, chars_ + pos + n, length_ - pos - n);
    length_ = static_cast<std::uint8_t>(length_ - n);
  }
  void Truncate(std::size_t n) {
    if (n < length_) length_ = static_cast<std::uint8_t>(n);
  }
  void Clear() { length_ = 0; }

  friend bool operator==(const ShortString& a, const ShortString& b) {
    return a.view() == b.view();
  }
  friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ShortString& a, const char* b) { return a.view() == b; }

 private:
  std::uint8_t length_ = 0;
  char chars_[kMax];
};

inline ShortString operator+(ShortString a, const ShortString& b) {
  a += b;
  return a;
}
inline ShortString operator+(ShortString a, std::string_view b) {
  a += b;
  return a;
}
inline ShortString operator+(ShortString a, const char* b) {
  a += b;
  return a;
}
inline ShortString operator+(ShortString a, char b) {
  a += b;
  return a;
}

}  // namespace mavik

#endif  // MAVIK_SUPPORT_SHORT_STRING_H_
