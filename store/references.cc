/*
 * Splits a value, one piece per call, into plain text and references written between percent
 * signs, with at_ carrying the position across calls.
 */
#include "store/references.h"

#include "support/number.h"
#include "support/text.h"

namespace mavik {

bool ReferenceScanner::Next(ValuePiece& piece) {
  if (at_ >= raw_.size()) return false;
  const std::size_t open = raw_.find('%', at_);
  if (open != at_) {
    const std::size_t end = open == std::string_view::npos ? raw_.size() : open;
    piece.is_reference = false;
    piece.text = raw_.substr(at_, end - at_);
    at_ = end;
    return true;
  }
  const std::size_t close = raw_.find('%', open + 1);
  // A percent sign without a partner ends the scan: it and the text after it are dropped.
  if (close == std::string_view::npos) {
    at_ = raw_.size();
    return false;
  }
  at_ = close + 1;
  // An empty pair stands for one literal percent sign: "a%%b" gives "a", "%", "b".
  if (close == open + 1) {
    piece.is_reference = false;
    piece.text = raw_.substr(close, 1);
    return true;
  }
  // The words of what lies between, read as every other value's words.
  ShortString span(" ");
  span += raw_.substr(open + 1, close - open - 1);
  piece.is_reference = true;
  piece.text = {};
  piece.reference.name = NthWord(span, 1);
  piece.reference.number = TextToNumber(NthWord(span, 2), 1);
  return true;
}

}  // namespace mavik
