#include "support/text.h"

namespace mavik {

namespace {

// Only the 26 unaccented Latin letters change case; code-page letters above
// 127 and everything else pass unchanged.
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace

ShortString UpperText(ShortString text) {
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = UpperChar(text[i]);
  return text;
}

char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

ShortString LowerText(ShortString text) {
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = LowerChar(text[i]);
  return text;
}

void NormalizeSpaces(ShortString& text) {
  if (text.empty()) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\t') text[i] = ' ';
  }
  // Collapse runs in one pass rather than erasing one space at a time: the
  // result is the same, every run of spaces ends as a single space.
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ' && out > 0 && text[out - 1] == ' ') continue;
    text[out++] = text[i];
  }
  text.Truncate(out);
  if (!text.empty() && text[0] == ' ') text.Erase(0);
  if (!text.empty() && text[text.size() - 1] == ' ') text.Truncate(text.size() - 1);
}

ShortString NormalizedText(ShortString text) {
  NormalizeSpaces(text);
  return text;
}

int CountChar(const ShortString& text, char c) {
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == c) ++count;
  }
  return count;
}

int WordCount(const ShortString& text) {
  // A text without words still counts as one (empty) word.
  return CountChar(NormalizedText(text), ' ') + 1;
}

ShortString NthWord(const ShortString& text, int n) {
  ShortString word;
  if (n < 1) return word;
  // Normalized once: the waiter takes words from every record on every pass.
  ShortString normalized = NormalizedText(text);
  if (CountChar(normalized, ' ') + 1 < n) return word;
  int k = 1;
  for (std::size_t i = 0; i < normalized.size(); ++i) {
    if (normalized[i] == ' ') {
      if (++k > n) break;
    } else if (k == n) {
      word += normalized[i];
    }
  }
  return word;
}

}  // namespace mavik
