#ifndef MAVIK_CONFIG_STORE_H_
#define MAVIK_CONFIG_STORE_H_

#include <cstdint>

#include "support/program.h"
#include "support/short_string.h"

namespace mavik {

// The configuration store is Program::store: key and value nodes in turn,
// each one text as a length byte and its characters.

/// Appends one text as a store node (length byte, characters).
void AppendStoreText(Program& program, const ShortString& text);
/// Number of entries whose key equals the upper-cased key.
std::int32_t CountKey(Program& program, ShortString key);
/// Value n (from 1) of the key with its %references% expanded; "now" in
/// lower case is the date-time stamp.
ShortString GetValue(Program& program, ShortString key, std::int32_t n);

/// The value of the last "logfile" entry as the store stands now; empty (that
/// is standard output) when there is none.
ShortString LastListedLogFile(Program& program);
/// The text read as a decimal real number after leading spaces, or the
/// default.
double TextToNumber(const ShortString& text, double default_value);

}  // namespace mavik

#endif  // MAVIK_CONFIG_STORE_H_
