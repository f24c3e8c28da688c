#include "support/number.h"

#include <charconv>
#include <limits>
#include <string_view>

namespace mavik {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double TextToNumber(const ShortString& text, double default_value) {
  std::string_view s = text.view();
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;

  // Checked by hand, so that only "sign, digits, point and digits, exponent"
  // gets through: no hex, inf, nan, trailing text or locale's decimal point.
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::size_t start = i;
  // Decimal magnitude of the leading non-zero digit, for a number that a
  // double cannot hold.
  long magnitude = 0;
  bool seen_nonzero = false;
  std::size_t digits = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i, ++digits) {
    if (s[i] != '0') seen_nonzero = true;
    if (seen_nonzero) ++magnitude;
  }
  if (digits == 0) return default_value;
  if (i < s.size() && s[i] == '.') {
    std::size_t fraction = ++i;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      if (seen_nonzero) continue;
      if (s[i] == '0') {
        --magnitude;
      } else {
        seen_nonzero = true;
      }
    }
    if (i == fraction) return default_value;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool down = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) down = s[i++] == '-';
    std::size_t exponent_start = i;
    long exponent = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (i == exponent_start) return default_value;
    magnitude += down ? -exponent : exponent;
  }
  if (i != s.size()) return default_value;

  double value = 0;
  auto [end, error] = std::from_chars(s.data() + start, s.data() + s.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too large for a double must not pass for a small number; too small is
    // as good as 0.
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc() || end != s.data() + s.size()) {
    return default_value;
  }
  return negative ? -value : value;
}

}  // namespace mavik
