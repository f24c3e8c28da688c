#ifndef MAVIK_PATTERNS_WAIT_PATTERN_H_
#define MAVIK_PATTERNS_WAIT_PATTERN_H_

#include <cstdint>

#include "patterns/civil_moment.h"
#include "support/short_string.h"
#include "support/stamp.h"

namespace mavik {

/// A wait pattern ready for matching: position i (from 0) must hold chars[i]
/// when bit i of mask is set; any other position matches anything ('?', or
/// beyond the pattern's end). Characters past the stamp's 24 are dropped.
struct WaitPattern {
  char chars[kStampLength] = {};
  std::uint32_t mask = 0;

  friend bool operator==(const WaitPattern&, const WaitPattern&) = default;
};

/// The pattern text of a record: word 1, one space, word 2, upper-cased.
ShortString PatternText(const ShortString& word1, const ShortString& word2);
/// Compiles a pattern text as the scan builds it (already upper-cased).
WaitPattern CompilePattern(const ShortString& pattern);
/// What the scan's match gives for a stamp of at most 24 characters.
bool MatchCompiled(const WaitPattern& pattern, const ShortString& stamp);
/// The match against the stamp of a moment, without building the stamp.
bool MatchesAt(const WaitPattern& pattern, const CivilMoment& moment);

/// True when the positions of the field allow the value there.
bool FieldAllows(const WaitPattern& pattern, StampField field, int value);
/// The first value from from to highest that the field's positions allow, or
/// highest + 1 when there is none.
int NextFieldValue(const WaitPattern& pattern, StampField field, int from, int highest);
/// True when the pattern fixes no position of the field.
bool FieldIsFree(const WaitPattern& pattern, StampField field);
/// True when the stamp's fixed characters ("-", ",", " ", ":", ".") all fit.
bool SeparatorsFit(const WaitPattern& pattern);

}  // namespace mavik

#endif  // MAVIK_PATTERNS_WAIT_PATTERN_H_
