/*
 * Checks the case, space and word functions on ShortString values, mostly through tables of input
 * and expected result. The word cases rest on normalization: WordCount and NthWord both normalize
 * a copy first and then go by its single spaces, so stray blanks and tabs must not shift the
 * numbering. The last test repeats the main functions on texts that fill all 255 characters.
 */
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
  // Whether char is signed or not, this code falls outside A-Z: negative it lies below A, unsigned
  // above Z.
  EXPECT_EQ(LowerChar('\x80'), '\x80');
}

// Every byte value, through every case change: only a-z and A-Z move.
TEST(TextTest, CaseChangesOfEveryByte) {
  std::string all;
  // Code 0 is left out, as 256 characters would not fit; it has its own check at the end of this
  // test. Code c therefore sits at index c - 1.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  ShortString text(all);
  ASSERT_EQ(text.size(), 255u);
  ShortString upper = UpperText(text);
  ShortString lower = LowerText(text);
  ASSERT_EQ(upper.size(), 255u);
  ASSERT_EQ(lower.size(), 255u);
  for (int c = 1; c < 256; ++c) {
    char ch = static_cast<char>(c);
    // The ranges are tested on the int c, since codes above 127 can turn negative as a char.
    char up = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : ch;
    char down = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : ch;
    EXPECT_EQ(upper[static_cast<std::size_t>(c - 1)], up) << "code " << c;
    EXPECT_EQ(lower[static_cast<std::size_t>(c - 1)], down) << "code " << c;
    EXPECT_EQ(LowerChar(ch), down) << "code " << c;
  }
  // The explicit length of 2 keeps the a behind the NUL; as a plain literal the text would end
  // before it.
  EXPECT_EQ(UpperText(ShortString(std::string_view("\0a", 2))), std::string_view("\0A", 2));
  EXPECT_EQ(UpperText(""), "");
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
      {"  ", ""},
      {" a ", "a"},
      {"a b", "a b"},
      {"  a", "a"},
      {"a  ", "a"},
      {"one\t\ttwo   three", "one two three"},
      // Only space and tab separate; other control codes are word characters.
      {"a\rb\n c", "a\rb\n c"},
  };
  // For "\t a  b \t" the tabs become spaces, the runs shrink to " a b ", and then one space goes
  // from each end.
  for (const Case& c : cases) {
    ShortString text(c.in);
    NormalizeSpaces(text);
    EXPECT_EQ(text, c.out) << "in: [" << c.in << "]";
    ShortString original(c.in);
    // Takes its argument by value, so the in-place work is done on a copy.
    EXPECT_EQ(NormalizedText(original), c.out);
    EXPECT_EQ(original, c.in) << "NormalizedText must leave its argument";
  }
}

TEST(TextTest, CountChar) {
  EXPECT_EQ(CountChar("", ' '), 0);
  // Counts the text as it stands, without normalizing, so the trailing space is included.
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
      {"one two three", 3, 255, ""},
      // Line ends and other control codes are parts of words.
      {"a\rb c\n", 2, 2, "c\n"},
      {"\r \n", 2, 1, "\r"},
      {"x\vy\fz", 1, 1, "x\vy\fz"},
  };
  // The count is the spaces left after normalizing plus 1, so an empty text has one word, itself
  // empty. An n below 1 or above the count gives the empty text.
  for (const Case& c : cases) {
    EXPECT_EQ(WordCount(c.text), c.count) << "[" << c.text << "]";
    EXPECT_EQ(NthWord(c.text, c.n), c.word) << "[" << c.text << "] word " << c.n;
  }
}

TEST(TextTest, FullLengthTextsAreProcessedWhole) {
  // 128 one-letter words in 255 characters: the most words a text can hold.
  std::string spaced;
  // 128 letters and the 127 spaces between them make 255.
  for (int i = 0; i < 128; ++i) {
    if (i > 0) spaced += ' ';
    spaced += static_cast<char>('a' + i % 26);
  }
  ASSERT_EQ(spaced.size(), 255u);
  ShortString text(spaced);
  EXPECT_EQ(WordCount(text), 128);
  EXPECT_EQ(NthWord(text, 128), "x");  // 127 % 26 = 23
  // One past the last word: the 127 spaces give 128 words, fewer than 129.
  EXPECT_EQ(NthWord(text, 129), "");
  EXPECT_EQ(UpperText(text).size(), 255u);
  EXPECT_EQ(UpperText(text)[254], 'X');
  EXPECT_EQ(NormalizedText(text), text);

  // The run of 254 spaces shrinks to one, which is then removed from the front.
  ShortString padded(std::string(254, ' ') + "z");
  EXPECT_EQ(NormalizedText(padded), "z");
  EXPECT_EQ(NthWord(padded, 1), "z");
}

}  // namespace
}  // namespace mavik
