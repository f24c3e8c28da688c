#ifndef MAVIK_PATTERNS_PATTERN_PROBLEMS_H_
#define MAVIK_PATTERNS_PATTERN_PROBLEMS_H_

#include <optional>
#include <string>

#include "patterns/civil_moment.h"
#include "support/short_string.h"

namespace mavik {

/// Why a pattern text (as the scan builds it) never matches at or after the
/// moment, in words for the user; none when it does match.
std::optional<std::string> WhyNeverMatches(const ShortString& pattern, const CivilMoment& from);

}  // namespace mavik

#endif  // MAVIK_PATTERNS_PATTERN_PROBLEMS_H_
