/*
 * Turns the switch's text into a cap on parallel runs. ReadParallelSwitch takes the key's last
 * entry and leaves the parsing to ParallelSwitchOf. Text that is no whole number still switches it
 * on, with the default cap.
 */
#include "program/parallel_switch.h"

#include <algorithm>
#include <cstdint>

#include "program/store_access.h"
#include "support/configuration_keys.h"
#include "support/text.h"

namespace mavik {

ParallelSwitch ParallelSwitchOf(const ShortString& value, int max) {
  ParallelSwitch result;
  result.on = true;
  result.cap = std::min(kDefaultParallelRuns, max);
  const ShortString text = NormalizedText(value);
  if (text.empty()) return result;
  std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (i == text.size()) return result;
  long long number = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return result;
    // Held far above any cap, so a long row of digits cannot overflow.
    if (number < 1000000000LL) number = number * 10 + (text[i] - '0');
  }
  if (text[0] == '-') number = -number;
  result.numbered = true;
  result.number = number;
  // With max 64, "200" gives cap 64 and "-3" gives 1, while number keeps the value read. The inner
  // max keeps the upper bound from falling below 1, which std::clamp requires.
  result.cap = static_cast<int>(std::clamp<long long>(number, 1, std::max(max, 1)));
  return result;
}

ParallelSwitch ReadParallelSwitch(Program& program, int max) {
  const std::int32_t n = CountKey(program, kParallelKey);
  if (n <= 0) return ParallelSwitch{};
  return ParallelSwitchOf(GetValue(program, kParallelKey, n), max);
}

}  // namespace mavik
