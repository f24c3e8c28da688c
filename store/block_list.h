#ifndef MAVIK_STORE_BLOCK_LIST_H_
#define MAVIK_STORE_BLOCK_LIST_H_

#include <cstdint>

#include "platform/heap.h"

namespace mavik {

/// One node of a block list; the node and its data block come from the heap.
struct BlockNode {
  std::uint16_t size = 0;
  std::uint8_t* data = nullptr;  // exactly size bytes; nullptr when size is 0
  BlockNode* next = nullptr;
};

/// An ordered singly linked list of heap blocks, addressed from 1.
struct BlockList {
  BlockNode* first = nullptr;
};

/// Adds a copy of n bytes (0..65535) as the new last node; false, with list
/// and heap unchanged, when memory is short.
bool Append(Heap& heap, BlockList& list, const void* source, std::int32_t n);
/// The data block of node k (1..Count) itself, for reading and writing in
/// place; nullptr for a node of size 0 or a position outside the list.
std::uint8_t* Get(const BlockList& list, std::int32_t k);
std::int32_t Count(const BlockList& list);
/// Removes node k; any k outside 1..Count changes nothing. False when the
/// heap refused a block back (its bookkeeping is broken).
bool Delete(Heap& heap, BlockList& list, std::int32_t k);
/// Empties the list and gives all of its memory back; false as Delete.
bool Clear(Heap& heap, BlockList& list);

}  // namespace mavik

#endif  // MAVIK_STORE_BLOCK_LIST_H_
