#ifndef MAVIK_SUPPORT_FIELDS_H_
#define MAVIK_SUPPORT_FIELDS_H_

#include "support/short_string.h"

namespace mavik {

/// value right-aligned in width, rounded half away from zero at its last
/// digit (at most 11 decimals); never cut; zero_fill turns spaces into 0.
ShortString FormatNumber(double value, int width, int decimals, bool zero_fill);
/// A longer text becomes "..." and its last width - 3 characters; a shorter
/// one is padded with spaces when pad is set. Widths below 4 change nothing.
ShortString FitText(ShortString text, int width, bool pad);

}  // namespace mavik

#endif  // MAVIK_SUPPORT_FIELDS_H_
