/*
 * Pairs the percent signs of a stored value from the left and words the message about one left
 * over.
 */
#include "mavik_config/percent_signs.h"

namespace mavik {

std::optional<LonePercent> FindLonePercent(std::string_view raw) {
  for (std::size_t at = 0;;) {
    const std::size_t open = raw.find('%', at);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = raw.find('%', open + 1);
    if (close == std::string_view::npos) {
      return LonePercent{std::string(raw.substr(0, open)), std::string(raw.substr(open))};
    }
    // Skips the whole pair, so "%%%" closes the first two and leaves the third lone.
    at = close + 1;
  }
}

std::string LonePercentMessage(const LonePercent& lone) {
  return "a lone % cuts the value short: the waiter drops \"" + lone.cut + "\" and keeps \"" +
         lone.kept + "\"; %% is the literal percent sign";
}

}  // namespace mavik
