/*
 * Exercises ShortString at its limits: appends that reach the 255-character capacity, bytes that a
 * C string could not carry, independence of copies, and cuts at or past the end. Expected texts
 * are built as std::string, which has no such limit, so a wrong cut shows up as a difference in
 * length or content.
 */
#include "support/short_string.h"

#include <gtest/gtest.h>

#include <string>

namespace mavik {
namespace {

// One short of full and exactly full, the two lengths on either side of the capacity check.
const std::string k254(254, 'a');
const std::string k255(255, 'a');

TEST(ShortStringTest, AppendsBeyond255DropTheExcess) {
  EXPECT_EQ(ShortString(std::string(300, 'x')).size(), 255u);
  EXPECT_EQ(ShortString(std::string(300, 'x')), std::string(255, 'x'));

  ShortString text(k254);
  text += "bcd";  // only b still fits
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text, k254 + "b");
  text += 'z';
  text += ShortString("more");
  text.Append(std::string_view("again"));
  EXPECT_EQ(text, k254 + "b") << "a full text takes nothing more";

  // operator+ cuts in the same way and leaves its left operand alone.
  ShortString left(k254);
  EXPECT_EQ(left + "xy", k254 + "x");
  EXPECT_EQ(left + 'q', k254 + "q");
  EXPECT_EQ(left + ShortString("pq"), k254 + "p");
  EXPECT_EQ(left.size(), 254u);

  // A cut keeps the characters that came first, exactly.
  ShortString halves(std::string(200, 'h'));
  // 200 are held, so 55 of these 100 fit.
  halves += std::string(100, 'i');
  EXPECT_EQ(halves, std::string(200, 'h') + std::string(55, 'i'));
}

TEST(ShortStringTest, HoldsEveryByte) {
  std::string all;
  // Codes 0 to 254 are 255 characters, exactly a full text.
  for (int c = 0; c < 255; ++c) all += static_cast<char>(c);
  // The size is passed along because the first byte is NUL; read as a C string, the text would be
  // empty.
  ShortString text(std::string_view(all.data(), all.size()));
  ASSERT_EQ(text.size(), 255u);
  EXPECT_EQ(text.str(), all) << "NUL and bytes above 127 are characters like any other";
}

TEST(ShortStringTest, IsAValue) {
  ShortString original("wait");
  ShortString copy = original;
  // Writes into the copy's own array; shared storage would change original too.
  copy[0] = 'W';
  copy += "!";
  EXPECT_EQ(original, "wait");
  EXPECT_EQ(copy, "Wait!");
  original = copy;
  copy.Clear();
  EXPECT_EQ(original, "Wait!");
  EXPECT_TRUE(copy.empty());
}

TEST(ShortStringTest, EraseAndTruncateStayInsideTheText) {
  struct Case {
    const char* name;
    std::string in;
    std::size_t pos;
    std::size_t n;
    std::string out;
  } erases[] = {
      {"first", "abcde", 0, 1, "bcde"},
      {"middle", "abcde", 1, 2, "ade"},
      {"last", "abcde", 4, 1, "abcd"},
      {"past the end is cut", "abcde", 3, 100, "abc"},
      {"all", "abcde", 0, 5, ""},
      {"at the end does nothing", "abcde", 5, 1, "abcde"},
      {"beyond does nothing", "abcde", 200, 1, "abcde"},
      {"none", "abcde", 2, 0, "abcde"},
      {"empty text", "", 0, 1, ""},
      {"full text, first", k255, 0, 1, k254},
      {"full text, huge count", k255, 1, static_cast<std::size_t>(-1), "a"},
  };
  // In the huge-count row pos + n would wrap to 0; Erase limits n to 255 - 1 = 254 instead, which
  // leaves "a".
  for (const Case& c : erases) {
    ShortString text(c.in);
    text.Erase(c.pos, c.n);
    EXPECT_EQ(text, c.out) << c.name;
  }

  struct TruncateCase {
    std::string in;
    std::size_t n;
    std::string out;
  } truncates[] = {
      {"abcde", 2, "ab"},    {"abcde", 0, ""},  {"abcde", 5, "abcde"},
      {"abcde", 9, "abcde"}, {k255, 300, k255}, {k255, 254, k254},
  };
  // Cutting a full text to 300 must do nothing: stored in the length byte unchecked, 300 would
  // become 44.
  for (const TruncateCase& c : truncates) {
    ShortString text(c.in);
    text.Truncate(c.n);
    EXPECT_EQ(text, c.out) << c.in.size() << " to " << c.n;
  }

  // What was erased is gone: appending afterwards does not bring it back.
  ShortString text("abcdef");
  // Only the length drops to 2; the next append writes Z over the old c, and d to f stay outside
  // the text.
  text.Truncate(2);
  text += "Z";
  EXPECT_EQ(text, "abZ");
}

}  // namespace
}  // namespace mavik
