#include "program/clock_dependence.h"

#include <gtest/gtest.h>

#include "platform/heap_arena.h"
#include "store/store.h"

namespace mavik {
namespace {

// The waiter, check and next take a record's clock dependence from here: a
// pattern follows the clock only when "now" reaches its first two words; the
// text as a whole when it reaches any word (the waiter then expands it afresh
// at every use, and keeps it from the load otherwise).
TEST(ClockDependenceTest, OnlyANowInThePatternWordsFollowsTheClock) {
  struct Case {
    const char* record;
    bool follows;
    bool text_follows;
    const char* text;  // with "now" at the fixed stamp
  } cases[] = {
      {R"(??-???-????, ??:??:?? echo)", false, false, R"(??-???-????, ??:??:?? echo)"},
      {"%day% 12:00 echo %now%", false, true,
       R"(??-???-????, 12:00 echo 10-JAN-2000, 00:00:00.00)"},
      {"%day% 12:00 echo %stampless%", false, false, R"(??-???-????, 12:00 echo %now%)"},
      {R"(?5-JAN-????, 12:00 %%now%% x)", false, false, R"(?5-JAN-????, 12:00 %now% x)"},
      {"%now% echo", true, true, "10-JAN-2000, 00:00:00.00 echo"},
      {"%clock% echo", true, true, "10-JAN-2000, 00:00:00.00 echo"},
      {"a b%now% c", true, true, "a b10-JAN-2000, 00:00:00.00 c"},
      {"%NOW% echo", false, false, " echo"},  // only "now" in lower case is the stamp
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    ArenaHeap heap;
    BlockList store;
    for (const char* text :
         {"DAY", R"(??-???-????,)", "CLOCK", "%now%", "STAMPLESS", "%%now%%", "WAIT", c.record}) {
      ASSERT_TRUE(AppendStoreText(heap, store, text));
    }
    const RecordAgainstClock read = ReadAgainstClock(store, FindValueNode(store, "wait", 1));
    EXPECT_EQ(read.follows_clock, c.follows);
    EXPECT_EQ(read.text_follows_clock, c.text_follows);
    EXPECT_EQ(read.text, c.text);
    Clear(heap, store);
  }
}

}  // namespace
}  // namespace mavik
