#include "platform/heap_arena.h"

#include <cerrno>
#include <limits>

namespace mavik {

// A free piece describes itself in its own first granule: the granule index of
// the next free piece and its own length in granules. Two 32-bit fields fit
// the smallest piece (one granule), which two pointers would not.
struct ArenaHeap::FreePiece {
  std::uint32_t next;
  std::uint32_t granules;
};

namespace {

constexpr std::uint32_t kNoPiece = std::numeric_limits<std::uint32_t>::max();
static_assert(sizeof(std::uint32_t) * 2 <= ArenaHeap::kGranule);

std::size_t GranulesFor(std::size_t n) {
  return (n + ArenaHeap::kGranule - 1) / ArenaHeap::kGranule;
}

}  // namespace

ArenaHeap::ArenaHeap(std::size_t capacity) {
  std::size_t granules = capacity / kGranule;
  // Granule indexes are 32-bit and kNoPiece is reserved.
  if (granules >= kNoPiece) granules = kNoPiece - 1;
  capacity_ = granules * kGranule;
  arena_ = std::make_unique<std::uint64_t[]>(granules == 0 ? 1 : granules);
  if (granules > 0) {
    free_ = PieceAt(0);
    free_->next = kNoPiece;
    free_->granules = static_cast<std::uint32_t>(granules);
    total_free_ = capacity_;
  }
}

ArenaHeap::~ArenaHeap() = default;

ArenaHeap::FreePiece* ArenaHeap::PieceAt(std::uint32_t granule) const {
  if (granule == kNoPiece) return nullptr;
  return reinterpret_cast<FreePiece*>(arena_.get() + granule);
}

std::uint32_t ArenaHeap::GranuleOf(const void* p) const {
  return static_cast<std::uint32_t>(static_cast<const std::uint64_t*>(p) - arena_.get());
}

void* ArenaHeap::Take(std::size_t n) {
  if (n == 0 || n > total_free_) return nullptr;
  std::size_t want = GranulesFor(n);
  FreePiece* previous = nullptr;
  for (FreePiece* piece = free_; piece != nullptr; piece = PieceAt(piece->next)) {
    if (piece->granules >= want) {
      // First fit: the block is the front of the piece, the rest stays free
      // in its place in the list.
      std::uint32_t next = piece->next;
      if (piece->granules > want) {
        FreePiece* rest = PieceAt(GranuleOf(piece) + static_cast<std::uint32_t>(want));
        rest->next = next;
        rest->granules = piece->granules - static_cast<std::uint32_t>(want);
        next = GranuleOf(rest);
      }
      if (previous == nullptr) {
        free_ = PieceAt(next);
      } else {
        previous->next = next;
      }
      total_free_ -= want * kGranule;
      return piece;
    }
    previous = piece;
  }
  // Enough bytes in all, but split into pieces too small for this block.
  return nullptr;
}

int ArenaHeap::Give(void* block, std::size_t n) {
  if (block == nullptr || n == 0) return 0;
  auto begin = reinterpret_cast<std::uintptr_t>(arena_.get());
  auto p = reinterpret_cast<std::uintptr_t>(block);
  std::size_t granules = GranulesFor(n);
  // A block that is not one of ours, or that overlaps free memory (given back
  // twice, or with the wrong size), would corrupt the free list for good.
  // That is a fault in the caller, not a state to go on from: refused, and
  // the caller ends the program.
  if (p < begin || p - begin >= capacity_ || (p - begin) % kGranule != 0 ||
      granules > (capacity_ - (p - begin)) / kGranule) {
    return -EFAULT;
  }
  std::uint32_t first = GranuleOf(block);
  std::uint32_t end = first + static_cast<std::uint32_t>(granules);

  FreePiece* previous = nullptr;
  FreePiece* next = free_;
  while (next != nullptr && GranuleOf(next) < first) {
    previous = next;
    next = PieceAt(next->next);
  }
  if ((previous != nullptr && GranuleOf(previous) + previous->granules > first) ||
      (next != nullptr && GranuleOf(next) < end)) {
    return -EFAULT;
  }

  total_free_ += granules * kGranule;
  // Join with the neighbour above, then with the one below, so that the free
  // list never holds two touching pieces and large blocks stay available.
  FreePiece* piece = PieceAt(first);
  piece->granules = static_cast<std::uint32_t>(granules);
  piece->next = next == nullptr ? kNoPiece : GranuleOf(next);
  if (next != nullptr && end == GranuleOf(next)) {
    piece->granules += next->granules;
    piece->next = next->next;
  }
  if (previous != nullptr && GranuleOf(previous) + previous->granules == first) {
    previous->granules += piece->granules;
    previous->next = piece->next;
  } else if (previous != nullptr) {
    previous->next = first;
  } else {
    free_ = piece;
  }
  return 0;
}

std::size_t ArenaHeap::TotalFree() const { return total_free_; }

std::size_t ArenaHeap::LargestFree() const {
  std::size_t largest = 0;
  for (FreePiece* piece = free_; piece != nullptr; piece = PieceAt(piece->next)) {
    std::size_t bytes = static_cast<std::size_t>(piece->granules) * kGranule;
    if (bytes > largest) largest = bytes;
  }
  return largest;
}

}  // namespace mavik
