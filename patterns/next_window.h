#ifndef MAVIK_PATTERNS_NEXT_WINDOW_H_
#define MAVIK_PATTERNS_NEXT_WINDOW_H_

#include <cstdint>
#include <optional>

#include "patterns/civil_moment.h"
#include "patterns/wait_pattern.h"

namespace mavik {

// When a pattern next matches, in civil time (no time zone: the caller maps
// wall-clock time to real time). The search goes field by field, from the
// year down, so a pattern years away costs no more than one close by. The
// calendar ends with 9999: a later year would not fit the stamp's four places,
// so a pattern without a match up to 31-DEC-9999, 23:59:59.99 never matches.

/// The earliest moment at or after from whose stamp the pattern matches;
/// none when there is none up to the end of 9999.
std::optional<CivilMoment> NextMatchStart(const WaitPattern& pattern, const CivilMoment& from);

/// The last moment of the unbroken run of matching hundredths that holds
/// start (which must match). reaches_end is set when the run lasts to the
/// end of the calendar.
CivilMoment MatchEnd(const WaitPattern& pattern, const CivilMoment& start,
                     bool* reaches_end = nullptr);

/// The first moment of the unbroken run of matching hundredths that holds at
/// (which must match): the same moment whichever hundredth of the run at is.
/// reaches_begin is set when the run goes back to the start of the calendar.
CivilMoment MatchStart(const WaitPattern& pattern, const CivilMoment& at,
                       bool* reaches_begin = nullptr);
/// A run of matching hundredths: first and last stamp, both matching.
struct MatchWindow {
  CivilMoment first;
  CivilMoment last;
  bool began_earlier = false;  // first is the search's start, already matching before it
  bool reaches_end = false;    // lasts to the end of the calendar
};

/// The window in which the pattern matches at from, or the next one after.
std::optional<MatchWindow> NextWindow(const WaitPattern& pattern, const CivilMoment& from);
/// The window of a pattern (its text) that matches stamp: the run of
/// hundredths whose stamps agree with stamp on every place the pattern gives,
/// which are its first places up to its length, wildcards included. A
/// pattern that ends with the seconds gives one second, whatever its
/// wildcards; one that ends with the minutes, one minute. None when stamp
/// does not match or is not a stamp the calendar holds.
std::optional<MatchWindow> WindowAt(const ShortString& pattern, const ShortString& stamp);
/// Hundredths in the window, first and last included.
std::int64_t WindowLength(const MatchWindow& window);

}  // namespace mavik

#endif  // MAVIK_PATTERNS_NEXT_WINDOW_H_
