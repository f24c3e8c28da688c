#include "program/clock_dependence.h"

#include <string_view>

#include "patterns/wait_pattern.h"
#include "store/store.h"
#include "support/text.h"

namespace mavik {

namespace {

// A clock that always says the same: the record texts expanded at two
// moments as far apart in every position of the stamp as can be.
class FixedNow final : public NowSource {
 public:
  explicit FixedNow(const char* stamp) : stamp_(stamp) {}
  ShortString Now() override { return stamp_; }

 private:
  ShortString stamp_;
};

ShortString PatternOf(const ShortString& text) {
  return PatternText(NthWord(text, 1), NthWord(text, 2));
}

}  // namespace

RecordAgainstClock ReadAgainstClock(const BlockList& store, const BlockNode* value) {
  const std::string_view raw = StoredText(value);
  RecordAgainstClock record;
  if (raw.find('%') == std::string_view::npos) {
    record.text = ShortString(raw);
    return record;
  }
  FixedNow early("10-JAN-2000, 00:00:00.00");
  FixedNow late("29-DEC-2099, 23:59:59.99");
  record.text = ExpandValueNode(store, early, value);
  const ShortString late_text = ExpandValueNode(store, late, value);
  // Only a stamp's separators are the same in both; a text that keeps
  // nothing else of a stamp is the same at every stamp.
  record.text_follows_clock = record.text != late_text;
  record.follows_clock = PatternOf(record.text) != PatternOf(late_text);
  return record;
}

}  // namespace mavik
