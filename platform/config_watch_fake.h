#ifndef MAVIK_PLATFORM_CONFIG_WATCH_FAKE_H_
#define MAVIK_PLATFORM_CONFIG_WATCH_FAKE_H_

#include <map>
#include <string>
#include <vector>

#include "platform/config_watch.h"

namespace mavik {

/// A watch that reports the changes a test sets and records what it was
/// asked to watch. A file's state is its entry in versions, which a test
/// changes to change the file (missing when it has none): a file noted at
/// its read and changed before Watch is a change waiting at once.
class FakeConfigWatch final : public ConfigWatch {
 public:
  std::map<std::string, int> versions;
  std::map<std::string, int> noted;  // since the last Watch
  std::vector<std::string> watched;  // the files of the last Watch
  int watches = 0;                   // Watch calls
  int stops = 0;
  bool watching = false;
  int changes = 0;      // not yet taken
  int watch_error = 0;  // an errno: when not 0, Watch fails with it

  void NoteRead(const std::string& file) override { noted[file] = VersionOf(file); }
  int Watch(const std::vector<std::string>& files) override {
    ++watches;
    std::map<std::string, int> read;
    read.swap(noted);
    if (watch_error != 0) return -watch_error;
    watched = files;
    watching = true;
    changes = 0;
    for (const std::string& file : files) {
      if (auto it = read.find(file); it != read.end() && it->second != VersionOf(file)) changes = 1;
    }
    return 0;
  }
  bool TakeChange() override {
    if (!watching || changes == 0) return false;
    changes = 0;
    return true;
  }
  void Stop() override {
    ++stops;
    watching = false;
    watched.clear();
  }

 private:
  int VersionOf(const std::string& file) const {
    auto it = versions.find(file);
    return it == versions.end() ? -1 : it->second;
  }
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_CONFIG_WATCH_FAKE_H_
