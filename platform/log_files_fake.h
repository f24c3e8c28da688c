#ifndef MAVIK_PLATFORM_LOG_FILES_FAKE_H_
#define MAVIK_PLATFORM_LOG_FILES_FAKE_H_

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/log_files.h"

namespace mavik {

/// In-memory log files. files maps a name to its bytes; a name in devices
/// opens as a device whose writes collect in files too. refuse_opens[name]
/// is how many openings of that name are still refused (as while another
/// program holds it). open_errors[name] refuses every opening of an existing
/// name with that errno (a directory, a file without write access); creating
/// it gives EEXIST. Records every call.
class FakeLogFiles final : public LogFiles {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> devices{"con", "nul"};
  std::map<std::string, int> refuse_opens;
  std::map<std::string, int> open_errors;
  bool fail_create = false;
  int write_error = 0;                      // an errno: when not 0, every Write fails with it
  std::map<std::string, int> write_errors;  // Writes to that name fail with the errno
  // A failing Write puts this many of its bytes in first, as a disk that
  // fills up halfway through the line.
  std::size_t partial_bytes = 0;
  int close_error = 0;  // an errno: when not 0, every Close fails with it
  int open_attempts = 0;
  int creations = 0;
  std::vector<std::string> calls;  // "open NAME", "create NAME", "write NAME", "close NAME"

  int OpenAppend(const std::string& name) override {
    ++open_attempts;
    calls.push_back("open " + name);
    if (devices.count(name)) return Add(name, true);
    auto lasting = open_errors.find(name);
    if (lasting != open_errors.end()) return -lasting->second;
    auto refused = refuse_opens.find(name);
    if (refused != refuse_opens.end() && refused->second > 0) {
      --refused->second;
      return -EAGAIN;
    }
    if (!files.count(name)) return -ENOENT;
    return Add(name, false);
  }
  int Create(const std::string& name) override {
    calls.push_back("create " + name);
    if (fail_create) return -EACCES;
    if (files.count(name) || open_errors.count(name)) return -EEXIST;
    ++creations;
    files[name];
    return Add(name, false);
  }
  bool IsDevice(int handle) override { return open_.at(handle).device; }
  long Size(int handle) override { return static_cast<long>(Bytes(handle).size()); }
  long ReadAt(int handle, char* buffer, std::size_t n, long offset) override {
    const std::string& b = Bytes(handle);
    if (offset >= static_cast<long>(b.size())) return 0;
    std::size_t left = b.size() - static_cast<std::size_t>(offset);
    if (n > left) n = left;
    std::memcpy(buffer, b.data() + offset, n);
    return static_cast<long>(n);
  }
  int Truncate(int handle, long size) override {
    Bytes(handle).resize(static_cast<std::size_t>(size));
    return 0;
  }
  int Write(int handle, std::string_view bytes) override {
    const std::string& name = open_.at(handle).name;
    calls.push_back("write " + name);
    int error = write_error;
    auto failing = write_errors.find(name);
    if (failing != write_errors.end()) error = failing->second;
    if (error != 0) {
      Bytes(handle).append(bytes.substr(0, std::min(partial_bytes, bytes.size())));
      return -error;
    }
    Bytes(handle).append(bytes);
    return 0;
  }
  int Close(int handle) override {
    calls.push_back("close " + open_.at(handle).name);
    open_.at(handle).open = false;
    return -close_error;
  }
  /// Handles still open.
  int OpenCount() const {
    int n = 0;
    for (const auto& f : open_) n += f.open;
    return n;
  }

 private:
  struct OpenFile {
    std::string name;
    bool device;
    bool open;
  };
  int Add(const std::string& name, bool device) {
    open_.push_back({name, device, true});
    return static_cast<int>(open_.size() - 1);
  }
  std::string& Bytes(int handle) { return files[open_.at(handle).name]; }
  std::vector<OpenFile> open_;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_LOG_FILES_FAKE_H_
