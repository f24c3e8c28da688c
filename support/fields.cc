#include "support/fields.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace mavik {

namespace {

constexpr int kMaxDecimals = 11;
// Enough fractional digits to print any double exactly.
constexpr int kExactDecimals = 1080;

// The digits of |value| rounded half away from zero at the given decimal.
std::string FixedDigits(double magnitude, int decimals) {
  // Every caller passes a whole number: give it its digits without any
  // floating-point formatting.
  if (magnitude < 9007199254740992.0 && magnitude == std::trunc(magnitude)) {
    std::string digits = std::to_string(static_cast<std::uint64_t>(magnitude));
    if (decimals > 0) digits += '.' + std::string(static_cast<std::size_t>(decimals), '0');
    return digits;
  }
  // printf rounds half to even, and only on the binary value; so print the
  // value exactly and round the decimal digits here, away from zero.
  char buffer[320 + kExactDecimals];
  std::snprintf(buffer, sizeof buffer, "%.*f", kExactDecimals, magnitude);
  std::string digits = buffer;
  std::size_t point = digits.find('.');
  std::size_t keep = point + static_cast<std::size_t>(decimals);  // last kept char
  bool round_up = digits[keep + 1] >= '5';
  digits.resize(decimals > 0 ? keep + 1 : point);
  if (round_up) {
    std::size_t i = digits.size();
    for (;;) {
      if (i == 0) {
        digits.insert(0, 1, '1');
        break;
      }
      --i;
      if (digits[i] == '.') continue;
      if (digits[i] != '9') {
        ++digits[i];
        break;
      }
      digits[i] = '0';
    }
  }
  return digits;
}

}  // namespace

ShortString FormatNumber(double value, int width, int decimals, bool zero_fill) {
  if (decimals < 0) decimals = 0;
  if (decimals > kMaxDecimals) decimals = kMaxDecimals;
  std::string sign;
  std::string digits;
  if (std::isnan(value)) {
    digits = "NAN";
  } else if (std::isinf(value)) {
    digits = "INF";
    if (value < 0) sign = "-";
  } else {
    digits = FixedDigits(std::fabs(value), decimals);
    // A value that rounds to zero shows no minus sign.
    if (std::signbit(value) && digits.find_first_not_of("0.") != std::string::npos) sign = "-";
  }
  int pad = width - static_cast<int>(sign.size() + digits.size());
  if (pad > static_cast<int>(ShortString::kMax)) pad = ShortString::kMax;
  ShortString result;
  if (zero_fill) {
    // The zeros go behind the sign: -7 in 4 places is -007, not 00-7.
    result += std::string_view(sign);
    for (; pad > 0; --pad) result += '0';
  } else {
    for (; pad > 0; --pad) result += ' ';
    result += std::string_view(sign);
  }
  result += std::string_view(digits);
  return result;
}

ShortString FitText(ShortString text, int width, bool pad) {
  if (width < 4) return text;
  std::size_t w = static_cast<std::size_t>(width);
  if (text.size() > w) {
    // Keep the end, which tells more than the beginning of a path or command.
    ShortString fitted("...");
    fitted += text.view().substr(text.size() - (w - 3));
    return fitted;
  }
  if (pad) {
    while (text.size() < w) text += ' ';
  }
  return text;
}

}  // namespace mavik
