/*
 * Table-driven checks of the two field formatters, one for numbers and one for text. The rows feed
 * a value and its layout settings in and compare the whole resulting text, so padding, sign and
 * rounding are pinned together. Results too long for a ShortString have their own test, which
 * looks mainly at lengths.
 */
#include "support/fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace mavik {
namespace {

// Rows reach both ways of producing digits: whole magnitudes below 2^53, such as 1e15, are
// converted as integers, while 1e20 and fractions are printed exactly and rounded on the decimal
// text. In the 99.96 row the carry runs through every 9, past the point, and puts a new 1 in
// front: 100.0, then one space to fill width 6.
TEST(FieldsTest, FormatNumber) {
  struct Case {
    double value;
    int width;
    int decimals;
    bool zero_fill;
    std::string out;
  } cases[] = {
      {7, 2, 0, false, " 7"},
      {7, 2, 0, true, "07"},
      {2027, 4, 0, false, "2027"},
      {255, 2, 0, false, "255"},  // never cut
      {255, 2, 0, true, "255"},
      {0, 3, 0, false, "  0"},
      {0, 3, 0, true, "000"},
      {0, 0, 0, false, "0"},
      {-12, 5, 0, false, "  -12"},
      {2147483647, 6, 0, false, "2147483647"},
      {-2147483648.0, 0, 0, false, "-2147483648"},
      {4294967295.0, 0, 0, false, "4294967295"},
      {123, 6, 0, false, "   123"},
      {123, 6, 0, true, "000123"},
      {1234567, 6, 0, true, "1234567"},
      {1e15, 0, 0, false, "1000000000000000"},
      {1e20, 4, 0, false, "100000000000000000000"},
      {5, 255, 0, true, std::string(254, '0') + "5"},
      // Half away from zero at the last written digit.
      {2.5, 0, 0, false, "3"},
      {-2.5, 0, 0, false, "-3"},
      {0.5, 0, 0, false, "1"},
      {1.5, 0, 0, false, "2"},
      {2.4999, 0, 0, false, "2"},
      {9.5, 0, 0, false, "10"},
      {99.96, 6, 1, false, " 100.0"},
      {0.125, 0, 2, false, "0.13"},  // exactly half in binary too
      {-0.125, 7, 2, false, "  -0.13"},
      {0.05, 0, 1, false, "0.1"},
      {3, 0, 2, false, "3.00"},
      {0.001, 0, 2, false, "0.00"},
      // Rounding to zero shows no sign.
      {-0.4, 0, 0, false, "0"},
      {-0.0, 2, 0, false, " 0"},
      // Decimals beyond 11 count as 11.
      {1, 0, 200, false, "1.00000000000"},
      {0.1, 0, 12, false, "0.10000000000"},
      // The zeros go behind a minus sign.
      {-7, 4, 0, true, "-007"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatNumber(c.value, c.width, c.decimals, c.zero_fill), c.out)
        << c.value << " width " << c.width << " decimals " << c.decimals
        << (c.zero_fill ? " zero fill" : "");
  }
}

TEST(FieldsTest, FormatNumberOfHugeValuesIsCutTo255) {
  // 301 digits, the point and 11 decimals make 313 characters; the ShortString keeps the first
  // 255, so the leading 1 survives.
  ShortString text = FormatNumber(1e300, 0, 11, false);
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text[0], '1');
  // Padding goes in first and is capped at 255, so it fills the text and the digit itself no
  // longer fits.
  EXPECT_EQ(FormatNumber(1, 100000, 0, false).size(), 255u);
  EXPECT_EQ(FormatNumber(std::numeric_limits<double>::denorm_min(), 0, 11, false), "0.00000000000");
}

// The width includes the three dots: 25 letters in width 20 keep their last 17, hence substr(8).
TEST(FieldsTest, FitText) {
  const std::string text25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  const std::string text20 = text25.substr(0, 20);
  struct Case {
    std::string in;
    int width;
    bool pad;
    std::string out;
  } cases[] = {
      {text25, 20, false, "..." + text25.substr(8)},
      {text25, 20, true, "..." + text25.substr(8)},
      {text20, 20, true, text20},
      {"abcde", 20, true, "abcde" + std::string(15, ' ')},
      {"abcde", 20, false, "abcde"},
      {"", 12, true, std::string(12, ' ')},
      {"abcde", 4, false, "...e"},
      {"abcd", 4, false, "abcd"},
      {"abcd", 4, true, "abcd"},
      {std::string(21, 'x') + "END", 20, true, "..." + std::string(14, 'x') + "END"},
      // Widths below 4 change nothing.
      {text25, 0, true, text25},
      {text25, 3, false, text25},
      {"ab", 3, true, "ab"},
      {std::string(255, 'x'), 79, false, "..." + std::string(76, 'x')},
      {"abc", 255, true, "abc" + std::string(252, ' ')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitText(ShortString(c.in), c.width, c.pad), c.out)
        << "[" << c.in << "] width " << c.width << (c.pad ? " pad" : "");
  }
}

}  // namespace
}  // namespace mavik
