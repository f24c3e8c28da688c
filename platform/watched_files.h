#ifndef MAVIK_PLATFORM_WATCHED_FILES_H_
#define MAVIK_PLATFORM_WATCHED_FILES_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mavik {

/// The files a configuration watch follows and how each was last seen, the
/// same on every system; only what a look at a file tells (State, with ==)
/// and how it is taken (look) are the system's.
template <typename State>
class WatchedFiles {
 public:
  using Look = State (*)(const std::string& file);
  explicit WatchedFiles(Look look) : look_(look) {}

  /// How the file is now, just before a reader opens it.
  void Note(const std::string& file) { noted_[file] = look_(file); }

  /// Follows these files from now on, each as noted at its read, else as
  /// last seen while it was followed, else as it is now; the notes are
  /// spent. The first Changed after it compares the files even without an
  /// event, so a change made between a read and now is seen at once.
  void Follow(const std::vector<std::string>& files) {
    std::vector<State> states;
    for (const std::string& file : files) states.push_back(StartingState(file));
    noted_.clear();
    files_ = files;
    states_ = std::move(states);
    first_look_ = true;
  }

  /// True once after Follow: the next look compares whatever the events say.
  bool TakeFirstLook() { return std::exchange(first_look_, false); }

  /// True when some file is not as last seen; how it is now is kept.
  bool Changed() {
    bool changed = false;
    for (std::size_t i = 0; i < files_.size(); ++i) {
      State now = look_(files_[i]);
      if (now == states_[i]) continue;
      states_[i] = std::move(now);
      changed = true;
    }
    return changed;
  }

  const std::vector<std::string>& files() const { return files_; }

  /// Follows nothing; the notes stay for the next Follow.
  void Clear() {
    files_.clear();
    states_.clear();
    first_look_ = false;
  }

 private:
  State StartingState(const std::string& file) const {
    if (auto it = noted_.find(file); it != noted_.end()) return it->second;
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (files_[i] == file) return states_[i];
    }
    return look_(file);
  }

  Look look_;
  std::vector<std::string> files_;
  std::vector<State> states_;
  std::map<std::string, State> noted_;
  bool first_look_ = false;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_WATCHED_FILES_H_
