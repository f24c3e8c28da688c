#include "support/record_identity.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace mavik {
namespace {

TEST(RecordIdentityTest, IsTwelveHexDigitsOfTheTextAsWritten) {
  // FNV-1a 64 of "a" is af63dc4c8601ec8c; the identity is its first 12 digits.
  EXPECT_EQ(RecordIdentity("a").str(), "af63dc4c8601");
  const std::string id = RecordIdentity("??-???-????, ??:??:?0.?? echo tick").str();
  ASSERT_EQ(id.size(), 12u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(RecordIdentityTest, SpacingDoesNotChangeItButAnyOtherByteDoes) {
  const std::string base = RecordIdentity("?? ?? echo %x%").str();
  EXPECT_EQ(RecordIdentity("  ??\t??   echo %x%  ").str(), base);
  EXPECT_NE(RecordIdentity("?? ?? echo %y%").str(), base);
  EXPECT_NE(RecordIdentity("?? ?? Echo %x%").str(), base);
  EXPECT_NE(RecordIdentity("???? echo %x%").str(), base);
}

TEST(RecordIdentityTest, ReadsPastTheShortStringLimit) {
  const std::string long_a(300, 'a');
  const std::string long_b = std::string(299, 'a') + "b";
  EXPECT_NE(RecordIdentity(long_a).str(), RecordIdentity(long_b).str());
}

TEST(RecordIdentityTest, AListKeepsEachRecordsNameWhateverItsPlace) {
  const std::vector<std::string_view> before = {"x 1 a", "y 2 b"};
  const std::vector<std::string_view> after = {"new 0 c", "y 2 b", "x 1 a"};
  const std::vector<ShortString> was = RecordIdentities(before);
  const std::vector<ShortString> now = RecordIdentities(after);
  EXPECT_EQ(now[2].str(), was[0].str());
  EXPECT_EQ(now[1].str(), was[1].str());
}

TEST(RecordIdentityTest, RecordsOfTheSameTextAreNumberedFromTheSecond) {
  const std::vector<ShortString> ids = RecordIdentities({"x 1 a", "y 2 b", "x  1 a", "x 1 a"});
  const std::string x = RecordIdentity("x 1 a").str();
  EXPECT_EQ(ids[0].str(), x);
  EXPECT_EQ(ids[2].str(), x + "-2");
  EXPECT_EQ(ids[3].str(), x + "-3");
  EXPECT_EQ(ids[1].str(), RecordIdentity("y 2 b").str());
}

}  // namespace
}  // namespace mavik
