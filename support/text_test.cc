#include "support/text.h"

#include <gtest/gtest.h>

#include <string>

namespace mavik {
namespace {

TEST(TextTest, CaseChangesTouchOnlyLatinLetters) {
  EXPECT_EQ(UpperText("wait"), "WAIT");
  EXPECT_EQ(UpperText("*Write_list"), "*WRITE_LIST");
  // The neighbours of a-z and A-Z, digits and code-page letters keep their codes.
  EXPECT_EQ(UpperText("`az{09\x84\xe1"), "`AZ{09\x84\xe1");
  EXPECT_EQ(LowerText("@AZ[09\x8e\xc7x"), "@az[09\x8e\xc7x");
  EXPECT_EQ(LowerChar('@'), '@');
  EXPECT_EQ(LowerChar('['), '[');
  EXPECT_EQ(LowerChar('Q'), 'q');
  EXPECT_EQ(LowerChar('\x80'), '\x80');
}

TEST(TextTest, NormalizeSpaces) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {" ", ""},
      {"\t\t\t", ""},
      {"\t a  b \t", "a b"},
      {"a", "a"},
      {"  a", "a"},
      {"a  ", "a"},
      {"one\t\ttwo   three", "one two three"},
      // Only space and tab separate; other control codes are word characters.
      {"a\rb\n c", "a\rb\n c"},
  };
  for (const Case& c : cases) {
    ShortString text(c.in);
    NormalizeSpaces(text);
    EXPECT_EQ(text, c.out) << "in: [" << c.in << "]";
    ShortString original(c.in);
    EXPECT_EQ(NormalizedText(original), c.out);
    EXPECT_EQ(original, c.in) << "NormalizedText must leave its argument";
  }
}

TEST(TextTest, CountChar) {
  EXPECT_EQ(CountChar("", ' '), 0);
  EXPECT_EQ(CountChar("a b c ", ' '), 3);
  EXPECT_EQ(CountChar(ShortString(std::string(255, 'x')), 'x'), 255);
}

TEST(TextTest, WordsAndWordCount) {
  struct Case {
    const char* text;
    int count;
    int n;
    const char* word;
  } cases[] = {
      {"", 1, 1, ""},
      {" \t ", 1, 1, ""},
      {"wait", 1, 1, "wait"},
      {"wait", 1, 2, ""},
      {"  a   b  ", 2, 2, "b"},
      {"\ta\t\tb\t", 2, 1, "a"},
      {"one two three", 3, 2, "two"},
      {"one two three", 3, 3, "three"},
      {"one two three", 3, 4, ""},
      {"one two three", 3, 0, ""},
      {"one two three", 3, -1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WordCount(c.text), c.count) << "[" << c.text << "]";
    EXPECT_EQ(NthWord(c.text, c.n), c.word) << "[" << c.text << "] word " << c.n;
  }
}

TEST(TextTest, FullLengthTextsAreProcessedWhole) {
  // 128 one-letter words in 255 characters: the most words a text can hold.
  std::string spaced;
  for (int i = 0; i < 128; ++i) {
    if (i > 0) spaced += ' ';
    spaced += static_cast<char>('a' + i % 26);
  }
  ASSERT_EQ(spaced.size(), 255u);
  ShortString text(spaced);
  EXPECT_EQ(WordCount(text), 128);
  EXPECT_EQ(NthWord(text, 128), "x");  // 127 % 26 = 23
  EXPECT_EQ(NthWord(text, 129), "");
  EXPECT_EQ(UpperText(text).size(), 255u);
  EXPECT_EQ(UpperText(text)[254], 'X');
  EXPECT_EQ(NormalizedText(text), text);

  ShortString padded(std::string(254, ' ') + "z");
  EXPECT_EQ(NormalizedText(padded), "z");
  EXPECT_EQ(NthWord(padded, 1), "z");
}

}  // namespace
}  // namespace mavik
