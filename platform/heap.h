#ifndef MAVIK_PLATFORM_HEAP_H_
#define MAVIK_PLATFORM_HEAP_H_

#include <cstddef>

namespace mavik {

/// The program's bounded heap. Blocks are given back with the size they were
/// taken with, so the heap keeps no per-block header.
class Heap {
 public:
  virtual ~Heap() = default;
  /// A block of n bytes, or nullptr when no free piece is large enough.
  /// Take(0) gives nullptr and takes nothing.
  virtual void* Take(std::size_t n) = 0;
  /// Gives back a block taken with the same n; nullptr or n = 0 does nothing.
  /// 0; -EFAULT, with nothing changed, for a block that is not one the heap
  /// gave out (a foreign one, or one given back twice or with another size).
  virtual int Give(void* block, std::size_t n) = 0;
  /// All free bytes taken together.
  virtual std::size_t TotalFree() const = 0;
  /// The largest block that Take could give now.
  virtual std::size_t LargestFree() const = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_HEAP_H_
