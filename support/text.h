#ifndef MAVIK_SUPPORT_TEXT_H_
#define MAVIK_SUPPORT_TEXT_H_

#include "support/short_string.h"

namespace mavik {

/// a-z become A-Z; every other byte is kept.
ShortString UpperText(ShortString text);
/// A-Z becomes a-z; every other byte is kept.
char LowerChar(char c);
ShortString LowerText(ShortString text);
/// Tabs to spaces, runs of spaces to one, no space at either end.
void NormalizeSpaces(ShortString& text);
ShortString NormalizedText(ShortString text);
int CountChar(const ShortString& text, char c);
/// Words separated by spaces or tabs; a text without words counts 1.
int WordCount(const ShortString& text);
/// Word n (from 1), or the empty text.
ShortString NthWord(const ShortString& text, int n);

}  // namespace mavik

#endif  // MAVIK_SUPPORT_TEXT_H_
