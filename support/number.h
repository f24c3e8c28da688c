#ifndef MAVIK_SUPPORT_NUMBER_H_
#define MAVIK_SUPPORT_NUMBER_H_

#include "support/short_string.h"

namespace mavik {

/// The text read as a decimal real number after leading spaces, or the
/// default.
double TextToNumber(const ShortString& text, double default_value);

}  // namespace mavik

#endif  // MAVIK_SUPPORT_NUMBER_H_
