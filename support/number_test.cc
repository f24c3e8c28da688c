/*
 * Compares TextToNumber's results exactly, for texts it reads, texts it refuses and numbers
 * outside a double's range.
 */
#include "support/number.h"

#include <gtest/gtest.h>

#include <limits>

namespace mavik {
namespace {

TEST(TextToNumberTest, ReadsDecimalNumbersOnly) {
  struct Case {
    const char* text;
    double value;  // 99 is the default
  } cases[] = {
      {"0", 0},
      {"12", 12},
      {"   12", 12},
      {"+3", 3},
      {"-2.5", -2.5},
      {"007", 7},
      {"1e3", 1000},
      {"1E+2", 100},
      {"25e-1", 2.5},
      {"0.125", 0.125},
      {"2147483648", 2147483648.0},
      {"", 99},
      {"   ", 99},
      {"x", 99},
      {"12 ", 99},
      {"1 2", 99},
      {"\t5", 99},
      {"1,5", 99},
      {".5", 99},
      {"-", 99},
      {"+", 99},
      {"--1", 99},
      {"1e", 99},
      {"1e+", 99},
      {"e5", 99},
      {"1.2.3", 99},
      {"0x10", 99},
      {"inf", 99},
      {"nan", 99},
      {"1e3x", 99},
  };
  // No row spells the number 99 itself, so a refused text cannot pass for one that was read.
  for (const Case& c : cases) {
    EXPECT_EQ(TextToNumber(c.text, 99), c.value) << "[" << c.text << "]";
  }
}

TEST(TextToNumberTest, NumbersBeyondADoubleAreNotSmall) {
  EXPECT_EQ(TextToNumber("1e400", 1), std::numeric_limits<double>::infinity());
  EXPECT_EQ(TextToNumber("-1e400", 1), -std::numeric_limits<double>::infinity());
  // The sign of the decimal magnitude picks infinity or 0: 1e400 gives 1 + 400 = 401, this text -3
  // - 400 = -403.
  EXPECT_EQ(TextToNumber("0.0001e-400", 1), 0.0);
  EXPECT_EQ(TextToNumber("1e-400", 1), 0.0);
}

}  // namespace
}  // namespace mavik
