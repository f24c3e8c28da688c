#ifndef MAVIK_PLATFORM_CONFIG_WATCH_FAKE_H_
#define MAVIK_PLATFORM_CONFIG_WATCH_FAKE_H_

#include <string>
#include <vector>

#include "platform/config_watch.h"

namespace mavik {

/// A watch that reports the changes a test sets and records what it was
/// asked to watch.
class FakeConfigWatch final : public ConfigWatch {
 public:
  std::vector<std::string> watched;  // the files of the last Watch
  int watches = 0;                   // Watch calls
  int stops = 0;
  bool watching = false;
  int changes = 0;      // not yet taken
  int watch_error = 0;  // an errno: when not 0, Watch fails with it

  int Watch(const std::vector<std::string>& files) override {
    ++watches;
    if (watch_error != 0) return -watch_error;
    watched = files;
    watching = true;
    changes = 0;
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
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_CONFIG_WATCH_FAKE_H_
