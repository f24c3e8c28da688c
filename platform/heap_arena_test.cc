#include "platform/heap_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace mavik {
namespace {

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(ArenaHeapTest, StartsWithTheWholeArenaFree) {
  ArenaHeap heap;
  EXPECT_EQ(heap.TotalFree(), 32768u);
  EXPECT_EQ(heap.LargestFree(), 32768u);
  // A capacity between granules keeps only whole granules.
  ArenaHeap odd(100);
  EXPECT_EQ(odd.TotalFree(), 96u);
}

TEST(ArenaHeapTest, TakesWholeGranules) {
  struct Case {
    std::size_t n;
    std::size_t taken;
  } cases[] = {{1, 8}, {7, 8}, {8, 8}, {9, 16}, {24, 24}, {256, 256}, {257, 264}};
  for (const Case& c : cases) {
    ArenaHeap heap(1024);
    void* block = heap.Take(c.n);
    ASSERT_NE(block, nullptr) << c.n;
    EXPECT_EQ(Address(block) % ArenaHeap::kGranule, 0u) << c.n;
    EXPECT_EQ(heap.TotalFree(), 1024 - c.taken) << c.n;
    heap.Give(block, c.n);
    EXPECT_EQ(heap.TotalFree(), 1024u) << c.n;
    EXPECT_EQ(heap.LargestFree(), 1024u) << c.n;
  }
}

TEST(ArenaHeapTest, RefusesWhatItCannotGive) {
  ArenaHeap heap(64);
  EXPECT_EQ(heap.Take(0), nullptr);
  EXPECT_EQ(heap.Take(65), nullptr);
  EXPECT_EQ(heap.Take(static_cast<std::size_t>(-1)), nullptr);
  EXPECT_EQ(heap.TotalFree(), 64u);
  void* all = heap.Take(64);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(heap.TotalFree(), 0u);
  EXPECT_EQ(heap.LargestFree(), 0u);
  EXPECT_EQ(heap.Take(1), nullptr);
  heap.Give(nullptr, 8);  // does nothing
  heap.Give(all, 0);      // does nothing
  EXPECT_EQ(heap.TotalFree(), 0u);
  heap.Give(all, 64);
  EXPECT_EQ(heap.LargestFree(), 64u);
}

// Four 64-byte blocks fill a 256-byte arena; each order of giving them back
// must join the holes into one piece again.
TEST(ArenaHeapTest, JoinsNeighboursInEveryOrder) {
  std::vector<int> order = {0, 1, 2, 3};
  do {
    ArenaHeap heap(256);
    void* blocks[4];
    for (void*& b : blocks) ASSERT_NE(b = heap.Take(64), nullptr);
    std::size_t given = 0;
    for (int i : order) {
      heap.Give(blocks[i], 64);
      given += 64;
      EXPECT_EQ(heap.TotalFree(), given);
    }
    EXPECT_EQ(heap.LargestFree(), 256u);
    void* whole = heap.Take(256);
    EXPECT_EQ(whole, blocks[0]);
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(ArenaHeapTest, FreeBytesSplitIntoSmallPiecesDoNotMakeALargeBlock) {
  ArenaHeap heap(256);
  void* blocks[4];
  for (void*& b : blocks) ASSERT_NE(b = heap.Take(64), nullptr);
  heap.Give(blocks[0], 64);
  heap.Give(blocks[2], 64);
  EXPECT_EQ(heap.TotalFree(), 128u);
  EXPECT_EQ(heap.LargestFree(), 64u);
  EXPECT_EQ(heap.Take(72), nullptr);
  EXPECT_EQ(heap.TotalFree(), 128u);
  heap.Give(blocks[1], 64);
  EXPECT_EQ(heap.LargestFree(), 192u);
  EXPECT_EQ(heap.Take(192), blocks[0]);
}

TEST(ArenaHeapTest, FirstFitTakesTheLowestHoleThatFits) {
  // One-granule holes hold their own list links.
  ArenaHeap heap(64);
  void* a = heap.Take(8);
  void* b = heap.Take(8);
  void* x = heap.Take(8);
  void* c = heap.Take(16);
  void* d = heap.Take(8);
  ASSERT_TRUE(a && b && x && c && d);
  heap.Give(b, 8);
  heap.Give(d, 8);   // joins the free tail
  heap.Give(c, 16);  // joins d; x keeps it apart from b
  EXPECT_EQ(heap.TotalFree(), 48u);
  EXPECT_EQ(heap.LargestFree(), 40u);
  EXPECT_EQ(heap.Take(16), c);  // b's hole is too small
  EXPECT_EQ(heap.Take(8), b);
  EXPECT_EQ(heap.TotalFree(), 24u);
}

// Random takes and gives, each block filled with its own byte: no two live
// blocks overlap, the free total is always the arena less what is out, and
// all of it comes back as one piece.
TEST(ArenaHeapTest, RandomUseKeepsBlocksApartAndAccountsForEveryByte) {
  struct Live {
    unsigned char* p;
    std::size_t n;
    unsigned char fill;
  };
  ArenaHeap heap(4096);
  std::mt19937 random(12345);
  std::vector<Live> live;
  std::size_t out = 0;
  for (int step = 0; step < 5000; ++step) {
    if (live.empty() || random() % 3 != 0) {
      std::size_t n = 1 + random() % 200;
      auto* p = static_cast<unsigned char*>(heap.Take(n));
      if (p == nullptr) {
        EXPECT_LT(heap.LargestFree(), n);
        continue;
      }
      unsigned char fill = static_cast<unsigned char>(step);
      std::memset(p, fill, n);
      live.push_back({p, n, fill});
      out += (n + 7) / 8 * 8;
    } else {
      std::size_t i = random() % live.size();
      Live l = live[i];
      for (std::size_t j = 0; j < l.n; ++j) ASSERT_EQ(l.p[j], l.fill) << "step " << step;
      heap.Give(l.p, l.n);
      out -= (l.n + 7) / 8 * 8;
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
    }
    ASSERT_EQ(heap.TotalFree(), 4096 - out) << "step " << step;
  }
  for (const Live& l : live) {
    for (std::size_t j = 0; j < l.n; ++j) ASSERT_EQ(l.p[j], l.fill);
    heap.Give(l.p, l.n);
  }
  EXPECT_EQ(heap.TotalFree(), 4096u);
  EXPECT_EQ(heap.LargestFree(), 4096u);
}

// A block given back twice, with another size, or one the heap never gave
// out is refused and changes nothing, so the caller can still end the
// program in order.
TEST(ArenaHeapTest, GivingBackTwiceOrAForeignBlockIsRefused) {
  ArenaHeap heap(64);
  void* a = heap.Take(16);
  void* b = heap.Take(16);
  ASSERT_EQ(heap.Give(a, 16), 0);
  const std::size_t free_before = heap.TotalFree();
  EXPECT_EQ(heap.Give(a, 16), -EFAULT);
  EXPECT_EQ(heap.Give(b, 40), -EFAULT);
  std::uint64_t elsewhere[2];
  EXPECT_EQ(heap.Give(elsewhere, 16), -EFAULT);
  EXPECT_EQ(heap.TotalFree(), free_before);
  EXPECT_EQ(heap.Give(b, 16), 0);
  EXPECT_EQ(heap.TotalFree(), 64u);
}

}  // namespace
}  // namespace mavik
