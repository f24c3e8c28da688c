#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/posix.h"
#include "platform/read_files.h"

namespace mavik {

namespace {

int OpenReadOnly(const std::string& name) {
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -errno;
  // A directory opens read-only but cannot be read; refuse it here so the
  // reader reports it like any other file it cannot open.
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return -EISDIR;
  }
  return fd;
}

class PosixReadFiles final : public ReadFiles {
 public:
  int OpenRead(const std::string& name) override { return OpenReadOnly(name); }
  long Read(int handle, void* buffer, std::size_t n) override {
    ssize_t got;
    do {
      got = ::read(handle, buffer, n);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -errno : static_cast<long>(got);
  }
  bool AtEnd(int handle) override {
    off_t here = ::lseek(handle, 0, SEEK_CUR);
    struct stat info {};
    if (here < 0 || ::fstat(handle, &info) != 0) return true;
    return here >= info.st_size;
  }
  int Close(int handle) override { return ::close(handle) == 0 ? 0 : -errno; }
};

}  // namespace

std::unique_ptr<ReadFiles> MakePosixReadFiles() { return std::make_unique<PosixReadFiles>(); }

}  // namespace mavik
