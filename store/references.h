#ifndef MAVIK_STORE_REFERENCES_H_
#define MAVIK_STORE_REFERENCES_H_

#include <cstdint>
#include <string_view>

#include "support/short_string.h"

namespace mavik {

// How a stored value names other entries: "%key%" or "%key n%" stands for
// value n (from 1) of the key, "%%" is one percent sign, and a reference
// still open at the end of the value is dropped, "%" and all. The store's
// expansion and mavik-config's check both read values with this scanner.

/// How deeply references may nest. A value that refers to itself, directly
/// or through other keys, would otherwise never end; no sane configuration
/// comes near this, and a reference beyond it expands to the empty text.
constexpr int kReferenceDepth = 32;

/// One "%key n%": the key as written (possibly empty) and the index, 1
/// without one.
struct Reference {
  ShortString name;
  double number = 1;

  /// An index that does not fit a 32-bit signed integer names no entry.
  bool IndexFits() const { return number > -2147483649.0 && number < 2147483648.0; }
  std::int32_t Index() const { return IndexFits() ? static_cast<std::int32_t>(number) : 0; }
};

/// A piece of a value: characters that stand as they are, or a reference.
struct ValuePiece {
  bool is_reference = false;
  std::string_view text;  // when not a reference
  Reference reference;    // when one
};

/// Reads a value piece by piece, left to right.
class ReferenceScanner {
 public:
  explicit ReferenceScanner(std::string_view raw) : raw_(raw) {}
  /// The next piece; false at the end of the value.
  bool Next(ValuePiece& piece);

 private:
  std::string_view raw_;
  std::size_t at_ = 0;
};

}  // namespace mavik

#endif  // MAVIK_STORE_REFERENCES_H_
