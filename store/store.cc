#include "store/store.h"

#include <cstring>
#include <string_view>

#include "store/block_list.h"
#include "support/number.h"
#include "support/text.h"

namespace mavik {

namespace {

// How deeply references may nest. A value that refers to itself, directly or
// through other keys, would otherwise never end; no sane configuration comes
// near this, and a reference beyond it expands to the empty text.
constexpr int kMaxDepth = 32;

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
  ShortString span;  // empty outside a reference; inside, a space and what was read
  for (char c : raw) {
    if (c != '%') {
      if (span.empty()) {
        result += c;
      } else {
        span += c;
      }
    } else if (span.empty()) {
      span += ' ';
    } else if (span.size() == 1) {
      result += '%';  // "%%" is one percent sign
      span.Clear();
    } else {
      // A full result drops whatever comes; no need to look it up.
      if (result.size() < ShortString::kMax) {
        ShortString name = NthWord(span, 1);
        double number = TextToNumber(NthWord(span, 2), 1);
        // An index that does not fit a 32-bit signed integer names no entry.
        if (number > -2147483649.0 && number < 2147483648.0) {
          result += Lookup(expansion, name, static_cast<std::int32_t>(number), depth + 1);
        }
      }
      span.Clear();
    }
  }
  // A reference still open at the end is dropped, "%" and all.
  return result;
}

ShortString Lookup(Expansion& expansion, const ShortString& key, std::int32_t n, int depth) {
  if (depth > kMaxDepth) return {};
  if (depth > 0) {
    if (expansion.replacements_left <= 0) return {};
    --expansion.replacements_left;
  }
  if (key == "now") return expansion.now.Now();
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
