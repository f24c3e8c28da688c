#include "store/store.h"

#include <cstring>
#include <string_view>

#include "store/block_list.h"
#include "store/references.h"
#include "support/configuration_keys.h"
#include "support/text.h"

namespace mavik {

namespace {

// How many references one lookup may replace, all levels together. The depth
// bound alone does not end a value that refers to itself twice (%a%%a% under
// A fans out into 2^32 lookups); past this budget a reference expands to the
// empty text. Real configurations replace a few dozen at most.
constexpr int kMaxReplacements = 10000;

// The text a node holds: its length byte, then that many characters. A node
// from a compiled file need not be well formed; never read past its block.
std::string_view NodeText(const BlockNode* node) {
  if (node->size == 0 || node->data == nullptr) return {};
  std::size_t length = node->data[0];
  if (length > node->size - 1u) length = node->size - 1u;
  return std::string_view(reinterpret_cast<const char*>(node->data + 1), length);
}

// The raw value of entry n of an upper-cased key, or nullptr. The store pairs
// node 2i - 1 with node 2i; a last key without its value node (a malformed
// compiled file, or a memory stop between key and value) is ignored.
const BlockNode* FindValue(const BlockList& store, std::string_view key, std::int32_t n) {
  if (n < 1) return nullptr;
  std::int32_t seen = 0;
  for (const BlockNode* k = store.first; k != nullptr && k->next != nullptr; k = k->next->next) {
    if (NodeText(k) == key && ++seen == n) return k->next;
  }
  return nullptr;
}

struct Expansion {
  const BlockList& store;
  NowSource& now;
  int replacements_left = kMaxReplacements;
};

ShortString Lookup(Expansion& expansion, const ShortString& key, std::int32_t n, int depth);

ShortString Expand(Expansion& expansion, std::string_view raw, int depth) {
  // Most values hold no reference at all; the waiter fetches every record
  // several times a pass.
  if (raw.find('%') == std::string_view::npos) return ShortString(raw);
  ShortString result;
  ReferenceScanner scanner(raw);
  ValuePiece piece;
  while (scanner.Next(piece)) {
    if (!piece.is_reference) {
      result += piece.text;
    } else if (result.size() < ShortString::kMax && piece.reference.IndexFits()) {
      // A full result drops whatever comes; no need to look it up.
      result += Lookup(expansion, piece.reference.name, piece.reference.Index(), depth + 1);
    }
  }
  return result;
}

ShortString Lookup(Expansion& expansion, const ShortString& key, std::int32_t n, int depth) {
  if (depth > kReferenceDepth) return {};
  if (depth > 0) {
    if (expansion.replacements_left <= 0) return {};
    --expansion.replacements_left;
  }
  if (key == kNowReference) return expansion.now.Now();
  const BlockNode* value = FindValue(expansion.store, UpperText(key).view(), n);
  if (value == nullptr) return {};
  return Expand(expansion, NodeText(value), depth);
}

}  // namespace

bool AppendStoreText(Heap& heap, BlockList& store, const ShortString& text) {
  std::uint8_t node[ShortString::kMax + 1];
  node[0] = static_cast<std::uint8_t>(text.size());
  std::memcpy(node + 1, text.data(), text.size());
  return Append(heap, store, node, static_cast<std::int32_t>(text.size() + 1));
}

std::int32_t CountKey(const BlockList& store, ShortString key) {
  ShortString upper = UpperText(key);
  std::int32_t count = 0;
  for (const BlockNode* k = store.first; k != nullptr && k->next != nullptr; k = k->next->next) {
    if (NodeText(k) == upper.view()) ++count;
  }
  return count;
}

ShortString GetValue(const BlockList& store, NowSource& now, ShortString key, std::int32_t n) {
  Expansion expansion{store, now};
  return Lookup(expansion, key, n, 0);
}

const BlockNode* FindValueNode(const BlockList& store, ShortString key, std::int32_t n) {
  return FindValue(store, UpperText(key).view(), n);
}

std::string_view StoredText(const BlockNode* value) {
  return value == nullptr ? std::string_view() : NodeText(value);
}

ShortString ExpandValueNode(const BlockList& store, NowSource& now, const BlockNode* value) {
  if (value == nullptr) return {};
  Expansion expansion{store, now};
  return Expand(expansion, NodeText(value), 0);
}

}  // namespace mavik
