#include "store/store.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>

#include "platform/clock_fake.h"
#include "platform/heap_arena.h"
#include "store/block_list.h"
#include "support/stamp.h"

namespace mavik {
namespace {

// A store on its own arena, with "now" read from a fake clock.
struct StoreOnArena : NowSource {
  ShortString Now() override {
    ShortString stamp;
    ReadStamp(clock, stamp);
    return stamp;
  }
  ~StoreOnArena() { Clear(heap, store); }

  ArenaHeap heap;
  BlockList store;
  FakeClock clock;
};

// The fake clock's moment, as the stamp shows it.
constexpr const char* kStamp = " 5-JAN-2027, 03:04:05.06";

class StoreTest : public ::testing::Test {
 protected:
  // Stores the entries as the reader would: key node, then value node.
  // Keys are given as stored (upper case where the reader upper-cases).
  void Store(std::initializer_list<std::pair<std::string, std::string>> entries) {
    for (const auto& [key, value] : entries) {
      ASSERT_TRUE(AppendStoreText(t.heap, t.store, ShortString(key)));
      ASSERT_TRUE(AppendStoreText(t.heap, t.store, ShortString(value)));
    }
  }
  std::string Value(const char* key, std::int32_t n = 1) {
    return GetValue(t.store, t, key, n).str();
  }

  StoreOnArena t;
};

class WorkedExamples : public StoreTest {
 protected:
  void SetUp() override {
    Store({{"DIR", "C:\\LOGS"},
           {"LOGFILE", "%dir%\\EVENTS.LOG"},
           {"MSG", "first"},
           {"MSG", "second"},
           {"LINE", "100%% done: %Msg 2% at %now%"},
           {"PCT", "%%"},
           {"TAIL", "%pct%ab% cd"}});
  }
};

TEST_F(WorkedExamples, GiveTheirResults) {
  EXPECT_EQ(Value("logfile"), "C:\\LOGS\\EVENTS.LOG");
  EXPECT_EQ(Value("line"), std::string("100% done: second at ") + kStamp);
  EXPECT_EQ(Value("tail"), "%ab");
  EXPECT_EQ(Value("msg", 3), "");
  EXPECT_EQ(Value("msg", 0), "");
  EXPECT_EQ(CountKey(t.store, "Msg"), 2);
}

TEST_F(WorkedExamples, StoredValuesStayUnexpanded) {
  Value("line");
  EXPECT_EQ(Count(t.store), 14);
  const std::uint8_t* line = Get(t.store, 10);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(line + 1), line[0]),
            "100%% done: %Msg 2% at %now%");
}

TEST_F(WorkedExamples, ExpansionFollowsTheClockAtEveryLookup) {
  t.clock.Set(2028, 12, 24, 18, 0, 0, 0);
  EXPECT_EQ(Value("line"), "100% done: second at 24-DEC-2028, 18:00:00.00");
}

// A value found once by its node expands as GetValue would expand it, at
// every later expansion, with the clock and the references of that moment.
TEST_F(WorkedExamples, AValueNodeFoundOnceExpandsAsGetValue) {
  for (const char* key : {"dir", "Logfile", "msg", "line", "pct", "tail"}) {
    for (std::int32_t n : {1, 2}) {
      const BlockNode* node = FindValueNode(t.store, key, n);
      EXPECT_EQ(node == nullptr, n == 2 && std::string(key) != "msg") << key << " " << n;
      EXPECT_EQ(ExpandValueNode(t.store, t, node).str(), Value(key, n)) << key << " " << n;
    }
  }
  const BlockNode* line = FindValueNode(t.store, "LINE", 1);
  EXPECT_EQ(StoredText(line), "100%% done: %Msg 2% at %now%");
  t.clock.Set(2028, 12, 24, 18, 0, 0, 0);
  EXPECT_EQ(ExpandValueNode(t.store, t, line), "100% done: second at 24-DEC-2028, 18:00:00.00");
  for (std::int32_t n : {0, -1, 3}) EXPECT_EQ(FindValueNode(t.store, "msg", n), nullptr) << n;
  EXPECT_EQ(ExpandValueNode(t.store, t, nullptr), "");
  EXPECT_EQ(StoredText(nullptr), "");
}

TEST_F(StoreTest, NowInLowerCaseIsTheStampAndNothingElseIs) {
  // Lower-case now is the stamp, whatever n and the store hold.
  for (std::int32_t n : {0, 1, 2, -5}) EXPECT_EQ(Value("now", n), kStamp) << n;
  EXPECT_EQ(Value("NOW"), "");
  EXPECT_EQ(Value("Now"), "");
  EXPECT_EQ(CountKey(t.store, "now"), 0);

  Store({{"NOW", "stored %now%"}, {"NOW", "second"}});
  EXPECT_EQ(Value("now"), kStamp);
  EXPECT_EQ(Value("NOW"), std::string("stored ") + kStamp);
  EXPECT_EQ(Value("Now", 2), "second");
  EXPECT_EQ(CountKey(t.store, "now"), 2) << "CountKey has no stamp case";

  Store({{"A", "%NOW 2%|%Now%|%now%"}});
  EXPECT_EQ(Value("a"), std::string("second|stored ") + kStamp + "|" + kStamp);
}

TEST_F(StoreTest, EntriesOfOneKeyAreNumberedInStoreOrder) {
  Store({{"W", "one"}, {"X", "other"}, {"W", "two"}, {"W", "three"}});
  EXPECT_EQ(CountKey(t.store, "w"), 3);
  EXPECT_EQ(CountKey(t.store, "W"), 3);
  EXPECT_EQ(CountKey(t.store, "x"), 1);
  EXPECT_EQ(CountKey(t.store, "y"), 0);
  struct Case {
    std::int32_t n;
    const char* value;
  } cases[] = {{1, "one"}, {2, "two"}, {3, "three"},    {4, ""},
               {0, ""},    {-1, ""},   {INT32_MIN, ""}, {INT32_MAX, ""}};
  for (const Case& c : cases) EXPECT_EQ(Value("w", c.n), c.value) << c.n;
}

TEST_F(StoreTest, EmptyStoreKnowsNoKey) {
  for (const char* key : {"wait", "logfile", "", "NOW"}) {
    EXPECT_EQ(CountKey(t.store, key), 0) << key;
    EXPECT_EQ(Value(key), "") << key;
  }
}

TEST_F(StoreTest, KeysCompareExactlyAfterUpperCasing) {
  // Only a-z change case; stored keys are compared byte for byte.
  Store({{"BYE.ECHO", "dot"}, {"\x84KEY", "cp"}, {"KEY ", "spaced"}, {"wait", "lower"}});
  EXPECT_EQ(Value("Bye.Echo"), "dot");
  EXPECT_EQ(Value("\x84key"), "cp");
  EXPECT_EQ(Value("key"), "") << "a trailing blank is part of the stored key";
  EXPECT_EQ(Value("key "), "spaced");
  EXPECT_EQ(Value("wait"), "") << "the query is upper-cased, a lower-case stored key never matches";
  EXPECT_EQ(CountKey(t.store, "wait"), 0);
}

TEST_F(StoreTest, ExpansionOfPercentSigns) {
  struct Case {
    const char* raw;
    const char* result;
  } cases[] = {
      {"50% off", "50"},  // never closes: dropped
      {"50%% off", "50% off"},
      {"%%%%", "%%"},
      {"%", ""},
      {"a%k%b", "avb"},
      {"%k%%k%", "vv"},
      {"%k%%%k%", "v%k"},  // "%%" after a closed reference, then an open one
      {"% k %", "v"},      // blanks around the name do not count
      {"%\tk\t%", "v"},
      {"%k 1 extra words%", "v"},
      {"% %", "empty key"},  // only blanks: the empty key name
      {"%missing%x", "x"},
      {"%k%%", "v"},  // the trailing lone "%" opens a reference that never closes
  };
  Store({{"K", "v"}, {"", "empty key"}});
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(AppendStoreText(t.heap, t.store, ShortString("RAW" + std::to_string(i))));
    ASSERT_TRUE(AppendStoreText(t.heap, t.store, cases[i].raw));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Value(("raw" + std::to_string(i)).c_str()), cases[i].result)
        << "raw [" << cases[i].raw << "]";
  }
}

TEST_F(StoreTest, ReferenceIndexWords) {
  struct Case {
    const char* index;
    const char* result;
  } cases[] = {
      {"", "one"},
      {"2", "two"},
      {"2.9", "two"},  // cut toward zero
      {"+3", "three"},
      {"3e0", "three"},
      {"0.3E1", "three"},
      {"x", "one"},  // not a number: the default
      {"2x", "one"},
      {"nan", "one"},
      {"inf", "one"},
      {"0x2", "one"},
      {"0", ""},
      {"-1", ""},
      {"-0.5", ""},
      {"0.99", ""},
      {"4", ""},
      // An index that does not fit 32 bits names no entry; it must not wrap
      // around to a small one.
      {"1e20", ""},
      {"-1e20", ""},
      {"4294967297", ""},  // 2^32 + 1
      {"4294967298.5", ""},
      {"-4294967295", ""},
      {"2147483648", ""},
      {"1e400", ""},  // beyond a double too
      {"-1e400", ""},
      {"1e-400", ""},  // as good as 0
  };
  Store({{"M", "one"}, {"M", "two"}, {"M", "three"}});
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(AppendStoreText(t.heap, t.store, ShortString("REF" + std::to_string(i))));
    ASSERT_TRUE(AppendStoreText(t.heap, t.store, ShortString("%m ") + cases[i].index + "%"));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Value(("ref" + std::to_string(i)).c_str()), cases[i].result)
        << "index [" << cases[i].index << "]";
  }
}

TEST_F(StoreTest, ReferencesNest) {
  Store({{"A", "[%b%]"}, {"B", "(%c 2%)"}, {"C", "no"}, {"C", "%d%!"}, {"D", "deep"}});
  EXPECT_EQ(Value("a"), "[(deep!)]");
}

TEST_F(StoreTest, AReplacementIsNotScannedAgain) {
  Store({{"P", "%%d%%"}, {"D", "no"}, {"Q", "%p%"}, {"R", "%p%%q%"}});
  EXPECT_EQ(Value("p"), "%d%");
  EXPECT_EQ(Value("q"), "%d%") << "the %d% that came back is text, not a reference";
  EXPECT_EQ(Value("r"), "%d%%d%");
}

// A sane configuration nests a few levels; thirty must come through whole.
TEST_F(StoreTest, DeepButFiniteNestingComesThrough) {
  for (int i = 1; i <= 30; ++i) {
    std::string next = i < 30 ? "%K" + std::to_string(i + 1) + "%" : "bottom";
    ASSERT_TRUE(AppendStoreText(t.heap, t.store, ShortString("K" + std::to_string(i))));
    ASSERT_TRUE(AppendStoreText(t.heap, t.store, ShortString(std::to_string(i) + ":" + next)));
  }
  std::string expected;
  for (int i = 1; i <= 30; ++i) expected += std::to_string(i) + ":";
  EXPECT_EQ(Value("k1"), expected + "bottom");
}

// A value that refers to itself must end; what lies beyond the bound is empty.
TEST_F(StoreTest, SelfReferenceEnds) {
  Store({{"SELF", "%self%"},
         {"PING", "%pong%"},
         {"PONG", "%ping%"},
         {"GROW", "x%grow%"},
         {"TWICE", "%twice%%twice%"},
         {"WIDE", "%wide%%wide%y%wide%%wide%%wide%"},
         {"USE", "a%self%b%ping%c"}});
  EXPECT_EQ(Value("self"), "");
  EXPECT_EQ(Value("ping"), "");
  EXPECT_EQ(Value("use"), "abc");
  EXPECT_EQ(Value("twice"), "");

  std::string grow = Value("grow");
  EXPECT_FALSE(grow.empty());
  EXPECT_LE(grow.size(), 255u);
  EXPECT_EQ(grow, std::string(grow.size(), 'x'));

  std::string wide = Value("wide");
  EXPECT_EQ(wide, std::string(wide.size(), 'y'));
  EXPECT_LE(wide.size(), 255u);
}

TEST_F(StoreTest, ResultsAreCutAt255Characters) {
  const std::string a200(200, 'a');
  const std::string b255(255, 'b');
  Store({{"A", a200},
         {"B", b255},
         {"TWO", "%a%%a%"},
         {"AFTER", "%a%123456789012345678901234567890123456789012345678901234567890xyz"},
         {"FULL", "%b%%%tail%a%"},
         {"REFS", "%b% %missing%"}});
  EXPECT_EQ(Value("b"), b255);
  EXPECT_EQ(Value("two"), a200 + std::string(55, 'a'));
  std::string after = Value("after");
  EXPECT_EQ(after.size(), 255u);
  EXPECT_EQ(after, a200 + std::string("1234567890123456789012345678901234567890123456789012345"));
  EXPECT_EQ(Value("full"), b255);
  EXPECT_EQ(Value("refs"), b255);
}

TEST_F(StoreTest, AKeyWithoutItsValueNodeIsIgnored) {
  Store({{"K", "one"}});
  ASSERT_TRUE(AppendStoreText(t.heap, t.store, "K"));  // a last key without a value
  EXPECT_EQ(CountKey(t.store, "k"), 1);
  EXPECT_EQ(Value("k", 1), "one");
  EXPECT_EQ(Value("k", 2), "");

  ASSERT_TRUE(AppendStoreText(t.heap, t.store, "LONELY"));
  // The nodes now pair K/one, K/LONELY: the odd one out is the last.
  EXPECT_EQ(CountKey(t.store, "k"), 2);
  EXPECT_EQ(Value("k", 2), "LONELY");
  EXPECT_EQ(CountKey(t.store, "lonely"), 0);
}

TEST_F(StoreTest, NodesThatDoNotHoldAWellFormedTextAreReadSafely) {
  // A compiled file may hold any bytes: an empty node, or a length byte that
  // claims more than the node has.
  ASSERT_TRUE(Append(t.heap, t.store, "", 0));
  const std::uint8_t value[] = {3, 'a', 'b', 'c'};
  ASSERT_TRUE(Append(t.heap, t.store, value, 4));
  const std::uint8_t key[] = {200, 'K'};
  ASSERT_TRUE(Append(t.heap, t.store, key, 2));
  const std::uint8_t short_value[] = {50, 'x', 'y'};
  ASSERT_TRUE(Append(t.heap, t.store, short_value, 3));
  EXPECT_EQ(Value(""), "abc") << "an empty node is the empty key";
  EXPECT_EQ(CountKey(t.store, "k"), 1);
  EXPECT_EQ(Value("k"), "xy");
}

}  // namespace
}  // namespace mavik
