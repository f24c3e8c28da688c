#ifndef MAVIK_MAVIK_CONFIG_PERCENT_SIGNS_H_
#define MAVIK_MAVIK_CONFIG_PERCENT_SIGNS_H_

#include <optional>
#include <string>
#include <string_view>

namespace mavik {

/// A '%' that no later '%' closes: the expansion drops it and everything
/// behind it.
struct LonePercent {
  std::string kept;  // the value before it, as written
  std::string cut;   // the '%' and the rest, which the waiter never sees
};

/// The lone '%' of a stored value, read as the expansion pairs them from
/// the left ("%%" and "%key%" closed); nullopt when there is none.
std::optional<LonePercent> FindLonePercent(std::string_view raw);

/// What check says of it.
std::string LonePercentMessage(const LonePercent& lone);

}  // namespace mavik

#endif  // MAVIK_MAVIK_CONFIG_PERCENT_SIGNS_H_
