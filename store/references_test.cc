#include "store/references.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/heap_arena.h"
#include "store/block_list.h"
#include "store/store.h"

namespace mavik {
namespace {

// The pieces of a value, written out: text as 'text', a reference as
// [name index], an index that fits no entry number as [name -].
std::string Pieces(std::string_view raw) {
  std::string out;
  ReferenceScanner scanner(raw);
  ValuePiece piece;
  while (scanner.Next(piece)) {
    if (!piece.is_reference) {
      out += "'" + std::string(piece.text) + "'";
    } else {
      const Reference& r = piece.reference;
      out += "[" + r.name.str() + " " + (r.IndexFits() ? std::to_string(r.Index()) : "-") + "]";
    }
  }
  return out;
}

TEST(ReferenceScannerTest, ReadsValuesAsTheExpansionDoes) {
  struct Case {
    const char* raw;
    const char* pieces;
  } cases[] = {
      {"", ""},
      {"plain text", "'plain text'"},
      {"%dir%\\EVENTS.LOG", "[dir 1]'\\EVENTS.LOG'"},
      {"100%% done: %Msg 2% at %now%", "'100''%'' done: '[Msg 2]' at '[now 1]"},
      {"%%", "'%'"},
      {"%%%%", "'%''%'"},
      {"%  key   3  %", "[key 3]"},
      {"%key 2.9%", "[key 2]"},
      {"%key x%", "[key 1]"},
      {"%key 1e20%", "[key -]"},
      {"%key -4294967295%", "[key -]"},
      {"% %", "[ 1]"},    // no name: the expansion looks up the empty key
      {"a%open", "'a'"},  // open at the end: dropped, "%" and all
      {"%a%%b", "[a 1]"},
      {"%%d%%", "'%''d''%'"},
  };
  for (const Case& c : cases) EXPECT_EQ(Pieces(c.raw), c.pieces) << c.raw;
}

// Check warns of references nested more than kReferenceDepth levels deep;
// the expansion takes exactly that many and gives nothing past them.
TEST(ReferenceScannerTest, TheDepthIsWhereTheExpansionStops) {
  struct FixedNow : NowSource {
    ShortString Now() override { return "stamp"; }
  } now;
  for (const int levels : {kReferenceDepth, kReferenceDepth + 1}) {
    ArenaHeap heap;
    BlockList store;
    for (int i = 1; i <= levels + 1; ++i) {
      const std::string value = i <= levels ? "%K" + std::to_string(i + 1) + "%" : "bottom";
      ASSERT_TRUE(AppendStoreText(heap, store, ShortString("K" + std::to_string(i))));
      ASSERT_TRUE(AppendStoreText(heap, store, ShortString(value)));
    }
    EXPECT_EQ(GetValue(store, now, "k1", 1), levels <= kReferenceDepth ? "bottom" : "")
        << levels << " levels";
    Clear(heap, store);
  }
}

}  // namespace
}  // namespace mavik
