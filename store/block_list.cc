#include "store/block_list.h"

#include <cstring>
#include <new>

namespace mavik {

namespace {

// Room the node record needs once the data block is taken: the record's size
// in a 16-bit heap. Ours is larger, so a record that still cannot be taken
// after this test gives the same "memory short" answer.
constexpr std::size_t kNodeRoom = 10;

}  // namespace

bool Append(Heap& heap, BlockList& list, const void* source, std::int32_t n) {
  if (n < 0 || n > 65535) return false;
  const auto size = static_cast<std::size_t>(n);
  if (heap.TotalFree() < size) return false;

  void* block = nullptr;
  if (size > 0) {
    block = heap.Take(size);
    // Free memory is counted over all pieces; none of them may be big enough.
    if (block == nullptr) return false;
  }
  if (heap.TotalFree() < kNodeRoom) {
    heap.Give(block, size);
    return false;
  }
  void* record = heap.Take(sizeof(BlockNode));
  if (record == nullptr) {
    heap.Give(block, size);
    return false;
  }

  auto* node = new (record) BlockNode;
  if (size > 0) std::memcpy(block, source, size);
  node->size = static_cast<std::uint16_t>(size);
  node->data = static_cast<std::uint8_t*>(block);
  node->next = nullptr;

  BlockNode** link = &list.first;
  while (*link != nullptr) link = &(*link)->next;
  *link = node;
  return true;
}

std::uint8_t* Get(const BlockList& list, std::int32_t k) {
  if (k < 1) return nullptr;
  BlockNode* node = list.first;
  for (std::int32_t position = 1; node != nullptr && position < k; ++position) {
    node = node->next;
  }
  return node == nullptr ? nullptr : node->data;
}

std::int32_t Count(const BlockList& list) {
  std::int32_t count = 0;
  for (const BlockNode* node = list.first; node != nullptr; node = node->next) ++count;
  return count;
}

namespace {

bool Release(Heap& heap, BlockNode* node) {
  if (heap.Give(node->data, node->size) < 0) return false;
  node->~BlockNode();
  return heap.Give(node, sizeof(BlockNode)) == 0;
}

}  // namespace

bool Delete(Heap& heap, BlockList& list, std::int32_t k) {
  if (k < 1) return true;
  BlockNode** link = &list.first;
  for (std::int32_t position = 1; *link != nullptr && position < k; ++position) {
    link = &(*link)->next;
  }
  BlockNode* node = *link;
  if (node == nullptr) return true;
  *link = node->next;
  return Release(heap, node);
}

bool Clear(Heap& heap, BlockList& list) {
  // Same result as deleting position 1 until the list is empty, in one walk.
  BlockNode* node = list.first;
  list.first = nullptr;
  while (node != nullptr) {
    BlockNode* next = node->next;
    // Broken bookkeeping: nothing more is given back into it.
    if (!Release(heap, node)) return false;
    node = next;
  }
  return true;
}

}  // namespace mavik
