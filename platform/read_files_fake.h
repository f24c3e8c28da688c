#ifndef MAVIK_PLATFORM_READ_FILES_FAKE_H_
#define MAVIK_PLATFORM_READ_FILES_FAKE_H_

#include <cerrno>
#include <cstring>
#include <functional>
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
  /// What a file is when it opens; a regular file without an owner when not
  /// told.
  std::map<std::string, FileFacts> facts;
  /// Names whose open fails with this error number (EISDIR for a directory).
  std::map<std::string, int> open_errors;
  bool runs_as_root = false;
  std::vector<std::string> opened;  // names, in order of opening
  int block_reads = 0;
  int read_error = 0;  // when not 0, every Read fails with it
  /// Called before every block read: a test sends its stop signal here.
  std::function<void()> on_read;

  int OpenRead(const std::string& name) override {
    opened.push_back(name);
    if (auto error = open_errors.find(name); error != open_errors.end()) return -error->second;
    auto it = files.find(name);
    if (it == files.end()) return -ENOENT;
    OpenFile file{it->second, 0, true, FileFacts()};
    if (auto told = facts.find(name); told != facts.end()) file.facts = told->second;
    open_.push_back(file);
    return static_cast<int>(open_.size() - 1);
  }
  int Describe(int handle, FileFacts& out) override {
    out = open_.at(handle).facts;
    return 0;
  }
  bool RunsAsRoot() override { return runs_as_root; }
  long Read(int handle, void* buffer, std::size_t n) override {
    ++block_reads;
    if (on_read) on_read();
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
    FileFacts facts;
  };
  std::vector<OpenFile> open_;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_READ_FILES_FAKE_H_
