/*
 * Hashes a text byte by byte, folding blanks as it goes, then numbers repeats within one list; no
 * state outlives a call.
 */
#include "support/record_identity.h"

#include <cstdint>
#include <map>
#include <string>

#include "support/text.h"

namespace mavik {

ShortString RecordIdentity(std::string_view text_as_written) {
  // Normalised over the whole text, not a ShortString's 255 bytes.
  std::uint64_t hash = 14695981039346656037ull;
  bool pending_space = false;
  bool any = false;
  for (char c : text_as_written) {
    if (c == ' ' || c == '\t') {
      // Still false before the first hashed byte, and a trailing run is never spent, so " a  b "
      // hashes as "a b".
      pending_space = any;
      continue;
    }
    if (pending_space) {
      hash = (hash ^ static_cast<unsigned char>(' ')) * 1099511628211ull;
      pending_space = false;
    }
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    any = true;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  ShortString identity;
  // Shifts 60 to 16 give the top 48 bits, highest digit first.
  for (int shift = 60; shift >= 16; shift -= 4) identity += kDigits[(hash >> shift) & 0xFu];
  return identity;
}

std::vector<ShortString> RecordIdentities(const std::vector<std::string_view>& texts) {
  std::vector<ShortString> identities;
  identities.reserve(texts.size());
  std::map<std::string, int> seen;
  for (std::string_view text : texts) {
    ShortString identity = RecordIdentity(text);
    // Counted by bare identity, not text, so different texts whose 12 digits collide are also told
    // apart.
    const int n = ++seen[identity.str()];
    if (n > 1) identity += "-" + std::to_string(n);
    identities.push_back(identity);
  }
  return identities;
}

}  // namespace mavik
