#ifndef MAVIK_PLATFORM_TERMINAL_BUFFERS_H_
#define MAVIK_PLATFORM_TERMINAL_BUFFERS_H_

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

// What every system's terminal keeps between the logic's calls and the
// system's own: the report channel's lines and the keys read ahead.

namespace mavik {

/// The report channel's text until it is written out: at every line end, so
/// a file or pipe on standard output sees each line as it happens, and at
/// kLimit bytes without one.
class ReportBuffer {
 public:
  static constexpr std::size_t kLimit = 4096;

  /// Adds text; true when what is held should be written out now.
  bool Add(std::string_view text) {
    text_.append(text);
    return text.find('\n') != std::string_view::npos || text_.size() >= kLimit;
  }
  const std::string& text() const { return text_; }
  /// After a write, whether it succeeded or not: what could not be written
  /// is gone either way, and keeping it would only make every later flush
  /// fail again on the same bytes.
  void Clear() { text_.clear(); }

 private:
  std::string text_;
};

/// Keys decoded but not yet read, oldest first.
class KeyQueue {
 public:
  void Push(int key) { keys_.push_back(key); }
  bool empty() const { return keys_.empty(); }
  std::size_t size() const { return keys_.size(); }
  /// The oldest key, taken; 0 when none waits.
  int Take() {
    if (keys_.empty()) return 0;
    const int key = keys_.front();
    keys_.pop_front();
    return key;
  }

 private:
  std::deque<int> keys_;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_TERMINAL_BUFFERS_H_
