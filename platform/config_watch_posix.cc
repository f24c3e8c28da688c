#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/config_watch.h"
#include "platform/services.h"
#include "platform/wait_set.h"
#include "platform/watched_files.h"

namespace mavik {

namespace {

// What a file is now, as far as a change to it goes.
struct FileState {
  bool there = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  std::string resolved;

  bool operator==(const FileState& other) const {
    return there == other.there && device == other.device && inode == other.inode &&
           size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec && resolved == other.resolved;
  }
};

std::string Resolved(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return std::string();
  return buffer;
}

FileState StateOf(const std::string& name) {
  FileState state;
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return state;
  state.there = true;
  state.device = st.st_dev;
  state.inode = st.st_ino;
  state.size = st.st_size;
  state.modified = st.st_mtim;
  state.changed = st.st_ctim;
  state.resolved = Resolved(name);
  return state;
}

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Every way a file under the folder can change, or the folder itself go.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR;

class PosixConfigWatch final : public ConfigWatch {
 public:
  explicit PosixConfigWatch(WaitSet* waits) : waits_(waits) {}
  ~PosixConfigWatch() override { Stop(); }

  void NoteRead(const std::string& file) override { files_.Note(file); }

  int Watch(const std::vector<std::string>& files) override {
    // The same files again (after a reload) keep their descriptor: a change
    // made since the last look is still pending in it.
    const bool same = fd_ >= 0 && files == files_.files();
    files_.Follow(files);
    if (!same) {
      CloseDescriptor();
      fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (fd_ < 0) {
        const int error = -errno;
        Stop();
        return error;
      }
    }
    int error = -ENOENT;
    bool any = false;
    for (const std::string& file : files_.files()) {
      // The folder as named sees a rename over the file, its appearance and
      // a link in it swapped; the one it resolves to sees writes behind a
      // link to another folder. A folder watched already is not added twice.
      const std::string named = FolderOf(file);
      std::string resolved = Resolved(file);
      resolved = resolved.empty() ? Resolved(named) : FolderOf(resolved);
      for (const std::string& folder : {named, resolved}) {
        if (folder.empty()) continue;
        if (::inotify_add_watch(fd_, folder.c_str(), kWatchMask) >= 0) {
          any = true;
        } else {
          error = -errno;
        }
      }
    }
    if (!any) {
      Stop();
      return error;
    }
    if (waits_ != nullptr) waits_->SetSource(WaitSource::kConfigWatch, {fd_});
    return 0;
  }

  bool TakeChange() override {
    if (fd_ < 0) return false;
    // The events only say that something in a folder moved; whether it was
    // one of ours is told by the files themselves.
    bool events = files_.TakeFirstLook();
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got > 0) {
        events = true;
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      break;
    }
    return events && files_.Changed();
  }

  void Stop() override {
    CloseDescriptor();
    files_.Clear();
  }

 private:
  void CloseDescriptor() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (waits_ != nullptr) waits_->SetSource(WaitSource::kConfigWatch, {});
  }

  WaitSet* waits_;  // where the descriptor is handed, if anywhere
  int fd_ = -1;
  WatchedFiles<FileState> files_{StateOf};
};

}  // namespace

std::unique_ptr<ConfigWatch> MakeNativeConfigWatch(WaitSet& waits) {
  return std::make_unique<PosixConfigWatch>(&waits);
}

std::unique_ptr<ConfigWatch> MakeNativeConfigWatch() {
  return std::make_unique<PosixConfigWatch>(nullptr);
}

}  // namespace mavik
