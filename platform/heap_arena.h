#ifndef MAVIK_PLATFORM_HEAP_ARENA_H_
#define MAVIK_PLATFORM_HEAP_ARENA_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/heap.h"

namespace mavik {

/// A fixed arena (32768 bytes unless told otherwise), first fit over a free
/// list with coalescing, in 8-byte granules. The memory figures and the
/// out-of-memory stop therefore behave as in a 32 KiB DOS heap.
class ArenaHeap final : public Heap {
 public:
  static constexpr std::size_t kDefaultCapacity = 32768;
  static constexpr std::size_t kGranule = 8;

  explicit ArenaHeap(std::size_t capacity = kDefaultCapacity);
  ~ArenaHeap() override;
  ArenaHeap(const ArenaHeap&) = delete;
  ArenaHeap& operator=(const ArenaHeap&) = delete;

  void* Take(std::size_t n) override;
  int Give(void* block, std::size_t n) override;
  std::size_t TotalFree() const override;
  std::size_t LargestFree() const override;

 private:
  struct FreePiece;
  FreePiece* PieceAt(std::uint32_t granule) const;
  std::uint32_t GranuleOf(const void* p) const;

  std::size_t capacity_;
  std::unique_ptr<std::uint64_t[]> arena_;
  FreePiece* free_ = nullptr;  // lowest free piece; the list runs up in address order
  std::size_t total_free_ = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_HEAP_ARENA_H_
