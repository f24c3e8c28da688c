#ifndef MAVIK_SUPPORT_RECORD_IDENTITY_H_
#define MAVIK_SUPPORT_RECORD_IDENTITY_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "support/short_string.h"

namespace mavik {

/// A record's name that outlives its place in the list: 12 lower-case hex
/// digits of a 64-bit FNV-1a hash of its text as written (before any
/// reference is expanded), spaces normalised, so that moving, adding or
/// removing other records, or re-spacing this one, keeps it.
ShortString RecordIdentity(std::string_view text_as_written);

/// The identities of a whole list, in order: the n-th record of the same
/// text (n > 1) gets "-n" behind it, so that every identity is unique.
std::vector<ShortString> RecordIdentities(const std::vector<std::string_view>& texts);

}  // namespace mavik

#endif  // MAVIK_SUPPORT_RECORD_IDENTITY_H_
