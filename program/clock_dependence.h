#ifndef MAVIK_PROGRAM_CLOCK_DEPENDENCE_H_
#define MAVIK_PROGRAM_CLOCK_DEPENDENCE_H_

#include "store/block_list.h"
#include "support/short_string.h"

namespace mavik {

/// A wait record read once against the clock: its text with "now" at a
/// fixed stamp, and whether its pattern (its first two words) follows the
/// clock, as the waiter, check and next all judge it.
struct RecordAgainstClock {
  ShortString text;
  bool follows_clock = false;
  /// Some word of the text, not only the pattern, follows the clock: the
  /// text must be expanded afresh when it is used; otherwise text is what
  /// every expansion gives while the store stays as it is.
  bool text_follows_clock = false;
};

/// Reads the wait record whose value node FindValueNode gave. The pattern
/// follows the clock when a "now" reaches its first two words, directly or
/// through other keys: they change between two stamps in which every word
/// begins differently. A record without a reference follows nothing.
RecordAgainstClock ReadAgainstClock(const BlockList& store, const BlockNode* value);

}  // namespace mavik

#endif  // MAVIK_PROGRAM_CLOCK_DEPENDENCE_H_
