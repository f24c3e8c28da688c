#ifndef MAVIK_PLATFORM_READ_FILES_FAKE_H_
#define MAVIK_PLATFORM_READ_FILES_FAKE_H_

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/read_files.h"

namespace mavik {

/// In-memory files for the configuration readers: name to bytes. A name that
/// is not in files does not open. Records every opening and every block read.
class FakeReadFiles final : public ReadFiles {
 public:
  std::map<std::string, std::string> files;
  std::vector<std::string> opened;  // names, in order of opening
  int block_reads = 0;
  int read_error = 0;  // when not 0, every Read fails with it

  int OpenRead(const std::string& name) override {
    opened.push_back(name);
    auto it = files.find(name);
    if (it == files.end()) return -ENOENT;
    open_.push_back({it->second, 0, true});
    return static_cast<int>(open_.size() - 1);
  }
  long Read(int handle, void* buffer, std::size_t n) override {
    ++block_reads;
    if (read_error != 0) return -read_error;
    OpenFile& f = open_.at(handle);
    std::size_t left = f.bytes.size() - f.pos;
    if (n > left) n = left;
    std::memcpy(buffer, f.bytes.data() + f.pos, n);
    f.pos += n;
    return static_cast<long>(n);
  }
  bool AtEnd(int handle) override {
    const OpenFile& f = open_.at(handle);
    return f.pos >= f.bytes.size();
  }
  int Close(int handle) override {
    open_.at(handle).open = false;
    return 0;
  }
  /// Files still open.
  int OpenCount() const {
    int n = 0;
    for (const auto& f : open_) n += f.open;
    return n;
  }

 private:
  struct OpenFile {
    std::string bytes;
    std::size_t pos;
    bool open;
  };
  std::vector<OpenFile> open_;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_READ_FILES_FAKE_H_
