#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "platform/read_files.h"
#include "platform/services.h"

namespace mavik {

namespace {

int OpenReadOnly(const std::string& name) {
  int fd;
  do {
    // O_NONBLOCK: a FIFO without a writer would wait in open() for one, a
    // device might wait for its carrier. The logic looks at what opened and
    // refuses what it does not read.
    fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -errno;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int error = errno;
    ::close(fd);
    return -error;
  }
  // A directory opens read-only but cannot be read; refuse it here so the
  // reader reports it like any other file it cannot open.
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return -EISDIR;
  }
  // Reads wait as reads of a file do; only the open must not.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    int error = errno;
    ::close(fd);
    return -error;
  }
  return fd;
}

FileFacts::Kind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileFacts::Kind::kRegular;
  if (S_ISFIFO(mode)) return FileFacts::Kind::kFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileFacts::Kind::kDevice;
  return FileFacts::Kind::kOther;
}

std::string UserName(uid_t uid) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 4096);
  struct passwd entry {};
  struct passwd* found = nullptr;
  while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < 1024 * 1024) {
    buffer.resize(buffer.size() * 2);
  }
  return found != nullptr && found->pw_name != nullptr ? found->pw_name : "";
}

class PosixReadFiles final : public ReadFiles {
 public:
  explicit PosixReadFiles(ProgramEnd& end) : end_(end) {}
  int OpenRead(const std::string& name) override { return OpenReadOnly(name); }
  int Describe(int handle, FileFacts& facts) override {
    struct stat info {};
    if (::fstat(handle, &info) != 0) return -errno;
    facts.kind = KindOf(info.st_mode);
    facts.has_owner = true;
    facts.owner = info.st_uid;
    facts.owner_name = UserName(info.st_uid);
    facts.owner_is_self = info.st_uid == ::geteuid();
    facts.mode = info.st_mode & 07777;
    return 0;
  }
  bool RunsAsRoot() override { return ::geteuid() == 0; }
  long Read(int handle, void* buffer, std::size_t n) override {
    const int stops = end_.StopCount();
    ssize_t got;
    do {
      got = ::read(handle, buffer, n);
      // A stop signal ends a read that waits (a terminal, say) at once.
    } while (got < 0 && errno == EINTR && end_.StopCount() == stops);
    return got < 0 ? -errno : static_cast<long>(got);
  }
  bool AtEnd(int handle) override {
    off_t here = ::lseek(handle, 0, SEEK_CUR);
    struct stat info {};
    if (here < 0 || ::fstat(handle, &info) != 0) return true;
    return here >= info.st_size;
  }
  int Close(int handle) override { return ::close(handle) == 0 ? 0 : -errno; }

 private:
  ProgramEnd& end_;  // a stop ends a read that waits
};

}  // namespace

std::unique_ptr<ReadFiles> MakeNativeReadFiles(ProgramEnd& end) {
  return std::make_unique<PosixReadFiles>(end);
}

}  // namespace mavik
