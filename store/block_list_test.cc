#include "store/block_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/heap_arena.h"

namespace mavik {
namespace {

constexpr std::size_t kRecord = sizeof(BlockNode);

// A heap whose free memory is an exact number of bytes (no granules), over a
// real arena, that records every take and give. With it the memory tests of
// Append show at exactly which byte they turn.
class BudgetHeap final : public Heap {
 public:
  explicit BudgetHeap(std::size_t budget) : budget_(budget) {}

  struct Call {
    bool take;
    std::size_t n;
    bool operator==(const Call&) const = default;
    friend void PrintTo(const Call& c, std::ostream* os) {
      *os << (c.take ? "Take(" : "Give(") << c.n << ")";
    }
  };
  std::vector<Call> calls;  // those of at least one byte; the others do nothing

  void* Take(std::size_t n) override {
    if (n == 0) return nullptr;
    calls.push_back({true, n});
    if (n > TotalFree()) return nullptr;
    void* block = arena_.Take(n);
    if (block != nullptr) taken_ += n;
    return block;
  }
  int Give(void* block, std::size_t n) override {
    if (block == nullptr || n == 0) return 0;
    calls.push_back({false, n});
    taken_ -= n;
    return arena_.Give(block, n);
  }
  std::size_t TotalFree() const override { return budget_ - taken_; }
  std::size_t LargestFree() const override { return TotalFree(); }

 private:
  ArenaHeap arena_;
  std::size_t budget_;
  std::size_t taken_ = 0;
};

BudgetHeap::Call Take(std::size_t n) { return {true, n}; }
BudgetHeap::Call Give(std::size_t n) { return {false, n}; }

std::string BlockText(const BlockList& list, std::int32_t k, std::size_t n) {
  const std::uint8_t* block = Get(list, k);
  return block == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(block), n);
}

// free: the free bytes before the call. The block is asked for only once
// free memory covers it; the node record only once 10 bytes remain after it.
// Every failure leaves the free total as it was.
TEST(BlockListTest, AppendTurnsAtTheExactMemoryEdges) {
  const std::size_t n = 40;
  struct Case {
    const char* name;
    std::size_t n;
    std::size_t free;
    bool added;
    std::vector<BudgetHeap::Call> calls;
  } cases[] = {
      {"block does not fit", n, n - 1, false, {}},
      {"block just fits, nothing after it", n, n, false, {Take(n), Give(n)}},
      {"9 bytes after the block", n, n + 9, false, {Take(n), Give(n)}},
      // 10 bytes pass the test; our record is larger and still cannot be had.
      {"10 bytes after the block", n, n + 10, false, {Take(n), Take(kRecord), Give(n)}},
      {"record fits after the block", n, n + kRecord, true, {Take(n), Take(kRecord)}},
      {"empty block, 9 bytes", 0, 9, false, {}},
      {"empty block, 10 bytes", 0, 10, false, {Take(kRecord)}},
      {"empty block, record fits", 0, kRecord, true, {Take(kRecord)}},
  };
  for (const Case& c : cases) {
    BudgetHeap heap(c.free);
    BlockList list;
    std::string bytes(c.n, 'b');
    EXPECT_EQ(Append(heap, list, bytes.data(), static_cast<std::int32_t>(c.n)), c.added) << c.name;
    EXPECT_EQ(heap.calls, c.calls) << c.name;
    EXPECT_EQ(Count(list), c.added ? 1 : 0) << c.name;
    EXPECT_EQ(heap.TotalFree(), c.added ? 0 : c.free) << c.name;
    if (c.added) {
      EXPECT_EQ(BlockText(list, 1, c.n), bytes) << c.name;
      Clear(heap, list);
      EXPECT_EQ(heap.TotalFree(), c.free) << c.name;
    }
  }
}

// The same edges on the real 8-byte-granule arena that the program uses.
TEST(BlockListTest, AppendOnTheArenaFailsWithoutTrace) {
  const std::size_t n = 64;
  const std::size_t record = (kRecord + 7) / 8 * 8;
  struct Case {
    std::size_t capacity;
    bool added;
  } cases[] = {
      {n - 8, false},           // less free memory than the block
      {n, false},               // the block, and nothing after it
      {n + 8, false},           // fewer than 10 bytes after the block
      {n + record - 8, false},  // room for the test, not for the record
      {n + record, true},
  };
  for (const Case& c : cases) {
    ArenaHeap heap(c.capacity);
    BlockList list;
    std::string bytes(n, 'q');
    EXPECT_EQ(Append(heap, list, bytes.data(), n), c.added) << c.capacity;
    if (!c.added) {
      EXPECT_EQ(list.first, nullptr) << c.capacity;
      EXPECT_EQ(heap.TotalFree(), c.capacity) << c.capacity;
      EXPECT_EQ(heap.LargestFree(), c.capacity) << "the block went back whole: " << c.capacity;
    } else {
      EXPECT_EQ(heap.TotalFree(), 0u);
      EXPECT_EQ(BlockText(list, 1, n), bytes);
    }
  }
}

TEST(BlockListTest, AppendFailsWhenFreeMemoryIsSplitIntoSmallPieces) {
  ArenaHeap heap(256);
  void* pieces[4];
  for (void*& p : pieces) p = heap.Take(64);
  heap.Give(pieces[0], 64);
  heap.Give(pieces[2], 64);
  ASSERT_EQ(heap.TotalFree(), 128u);
  BlockList list;
  std::string bytes(100, 'x');
  EXPECT_FALSE(Append(heap, list, bytes.data(), 100));
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(heap.TotalFree(), 128u);
  EXPECT_EQ(heap.LargestFree(), 64u);
}

class BlockListOnArena : public ::testing::Test {
 protected:
  // Appends the text's bytes (without a terminator) as one node.
  void Add(const std::string& text) {
    ASSERT_TRUE(Append(heap, list, text.data(), static_cast<std::int32_t>(text.size())));
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const BlockNode* node = list.first; node != nullptr; node = node->next) {
      texts.emplace_back(reinterpret_cast<const char*>(node->data), node->size);
    }
    return texts;
  }

  ArenaHeap heap;
  BlockList list;
};

TEST_F(BlockListOnArena, EmptyListHasNothingToCountDeleteOrClear) {
  EXPECT_EQ(Count(list), 0);
  Delete(heap, list, 1);
  Clear(heap, list);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(Get(list, 1), nullptr);
  EXPECT_EQ(heap.TotalFree(), ArenaHeap::kDefaultCapacity);
}

TEST_F(BlockListOnArena, AppendsInOrderAndGetIsTheBlockItself) {
  Add("one");
  Add("two!");
  Add("");
  Add(std::string("n\0l", 3));
  EXPECT_EQ(Count(list), 4);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"one", "two!", "", std::string("n\0l", 3)}));
  EXPECT_EQ(Get(list, 3), nullptr) << "a node of size 0 has no block";

  // Written through Get, read back through Get: the block, not a copy.
  std::uint8_t* block = Get(list, 2);
  ASSERT_NE(block, nullptr);
  std::uint32_t counter = 0x01020304;
  std::memcpy(block, &counter, 4);
  std::uint32_t read = 0;
  std::memcpy(&read, Get(list, 2), 4);
  EXPECT_EQ(read, counter);
  EXPECT_EQ(BlockText(list, 1, 3), "one");

  // The source is copied: changing it later changes nothing in the list.
  std::string source = "src";
  Add(source);
  source[0] = 'X';
  EXPECT_EQ(BlockText(list, 5, 3), "src");
}

TEST_F(BlockListOnArena, GetOutsideTheListIsNull) {
  Add("a");
  Add("b");
  for (std::int32_t k : {0, -1, 3, 1000, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(Get(list, k), nullptr) << k;
  }
}

TEST_F(BlockListOnArena, DeleteMovesTheLaterNodesForward) {
  struct Case {
    std::int32_t k;
    std::vector<std::string> left;
  } cases[] = {
      {1, {"b", "c"}},
      {2, {"a", "c"}},
      {3, {"a", "b"}},
      // Outside 1..Count nothing changes.
      {0, {"a", "b", "c"}},
      {-1, {"a", "b", "c"}},
      {4, {"a", "b", "c"}},
      {INT32_MIN, {"a", "b", "c"}},
      {INT32_MAX, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    Clear(heap, list);
    Add("a");
    Add("b");
    Add("c");
    Delete(heap, list, c.k);
    EXPECT_EQ(Texts(), c.left) << "delete " << c.k;
    EXPECT_EQ(Count(list), static_cast<std::int32_t>(c.left.size())) << "delete " << c.k;
  }
  // After deleting the last node, appending links behind the new last one.
  Clear(heap, list);
  Add("a");
  Add("b");
  Add("c");
  Delete(heap, list, 3);
  Add("d");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "b", "d"}));
}

TEST(BlockListTest, DeleteGivesBackTheBlockAndTheRecord) {
  struct Case {
    std::size_t n;
    std::vector<BudgetHeap::Call> gives;
  } cases[] = {
      {4, {Give(4), Give(kRecord)}},
      // Only the record is memory.
      {0, {Give(kRecord)}},
  };
  for (const Case& c : cases) {
    BudgetHeap heap(4096);
    BlockList list;
    std::string bytes(c.n, 'x');
    ASSERT_TRUE(Append(heap, list, "keep", 4));
    std::size_t before = heap.TotalFree();
    ASSERT_TRUE(Append(heap, list, bytes.data(), static_cast<std::int32_t>(c.n)));
    heap.calls.clear();
    Delete(heap, list, 2);
    EXPECT_EQ(heap.calls, c.gives) << c.n;
    EXPECT_EQ(heap.TotalFree(), before) << c.n;
    EXPECT_EQ(Count(list), 1);
    EXPECT_EQ(BlockText(list, 1, 4), "keep");
  }
}

TEST_F(BlockListOnArena, ClearGivesEveryByteBack) {
  const std::size_t start = heap.TotalFree();
  for (int i = 0; i < 50; ++i) Add(std::string(static_cast<std::size_t>(i * 7 % 257), 'x'));
  Delete(heap, list, 10);
  ASSERT_LT(heap.TotalFree(), start);
  Clear(heap, list);
  EXPECT_EQ(Count(list), 0);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(heap.TotalFree(), start);
  EXPECT_EQ(heap.LargestFree(), start) << "no piece of the arena stays out";
  Add("again");
  EXPECT_EQ(Count(list), 1);
}

// Fills the arena until Append refuses; then Clear hands it all back.
TEST_F(BlockListOnArena, FillingTheArenaEndsInAFalseAndClearRecoversIt) {
  std::string bytes(256, 'f');
  int added = 0;
  while (Append(heap, list, bytes.data(), 256)) ++added;
  EXPECT_GT(added, 0);
  EXPECT_EQ(Count(list), added);
  std::size_t left = heap.TotalFree();
  EXPECT_FALSE(Append(heap, list, bytes.data(), 256));
  EXPECT_EQ(heap.TotalFree(), left);
  EXPECT_EQ(Count(list), added);
  for (std::int32_t k = 1; k <= added; ++k) ASSERT_EQ(BlockText(list, k, 256), bytes) << k;
  Clear(heap, list);
  EXPECT_EQ(heap.TotalFree(), ArenaHeap::kDefaultCapacity);
}

}  // namespace
}  // namespace mavik
