#ifndef MAVIK_STORE_STORE_H_
#define MAVIK_STORE_STORE_H_

#include <cstdint>
#include <string_view>

#include "platform/heap.h"
#include "store/block_list.h"
#include "support/short_string.h"

namespace mavik {

// The configuration store is one block list of key and value nodes in turn,
// each one text as a length byte and its characters. Keys are stored
// upper-cased; values as read.

/// Where the key "now" takes its stamp from, read at the moment of lookup.
class NowSource {
 public:
  virtual ShortString Now() = 0;

 protected:
  ~NowSource() = default;
};

/// Appends one text as a store node (length byte, characters). False, with
/// store and heap unchanged, when memory is short.
bool AppendStoreText(Heap& heap, BlockList& store, const ShortString& text);
/// Number of entries whose key equals the upper-cased key.
std::int32_t CountKey(const BlockList& store, ShortString key);
/// Value n (from 1) of the key with its %references% expanded; "now" in
/// lower case is the stamp that now gives.
ShortString GetValue(const BlockList& store, NowSource& now, ShortString key, std::int32_t n);

/// The node that holds value n (from 1) of the upper-cased key, or nullptr:
/// where GetValue finds it. Valid as long as the store is not changed.
const BlockNode* FindValueNode(const BlockList& store, ShortString key, std::int32_t n);
/// The text a value node holds as stored, references unexpanded.
std::string_view StoredText(const BlockNode* value);
/// The text of a value node found by FindValueNode with its %references%
/// expanded: what GetValue gives for that entry, without the search.
ShortString ExpandValueNode(const BlockList& store, NowSource& now, const BlockNode* value);

}  // namespace mavik

#endif  // MAVIK_STORE_STORE_H_
