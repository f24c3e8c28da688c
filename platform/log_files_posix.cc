// Log files on POSIX: every line is written between one open and one close,
// under an exclusive flock, so copies of the waiter never interleave. A
// writer that does not take the lock (a shell's >>) is still never
// overwritten, because every write goes through O_APPEND.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/device_names.h"
#include "platform/log_files.h"
#include "platform/services.h"

namespace mavik {

namespace {

int OpenConsole() {
  int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) return fd;
  // No terminal: standard error stands in. A copy, so that closing the
  // log handle leaves standard error open.
  fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  return fd >= 0 ? fd : -errno;
}

// Devices are written in blocking mode; O_NONBLOCK was only there so that
// the opening itself never waits.
int Blocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    int error = errno;
    close(fd);
    return -error;
  }
  return fd;
}

// A terminal that has hung up answers even the test for a terminal with EIO.
bool HungUpTerminal(int fd) {
  errno = 0;
  return isatty(fd) == 1 || errno == EIO;
}

class PosixLogFiles final : public LogFiles {
 public:
  int OpenAppend(const std::string& name) override {
    if (name.find('\0') != std::string::npos) return -EINVAL;
    switch (DeviceNameOf(name)) {
      case DeviceName::kConsole:
        return Remember(OpenConsole(), true);
      case DeviceName::kNull:
        return Remember(Opened(open("/dev/null", O_WRONLY | O_CLOEXEC)), true);
      case DeviceName::kNone:
        break;
    }

    // A FIFO is opened for writing only and without waiting: with no reader
    // the opening is refused (ENXIO) instead of hanging or writing into a
    // pipe that nobody drains.
    struct stat before;
    int flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (stat(name.c_str(), &before) == 0 && S_ISFIFO(before.st_mode)) {
      flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK;
    }
    int fd = open(name.c_str(), flags);
    if (fd < 0) return -errno;

    // What the handle is, not what the name was a moment ago, decides.
    struct stat st;
    if (fstat(fd, &st) != 0) return CloseWith(fd, errno);
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return Remember(Blocking(fd), true);
    if (!S_ISREG(st.st_mode)) return CloseWith(fd, EINVAL);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return CloseWith(fd, errno);
    return Remember(Blocking(fd), false);
  }

  int Create(const std::string& name) override {
    if (name.find('\0') != std::string::npos) return -EINVAL;
    // A device that did not open is not made into a file of that name.
    if (DeviceNameOf(name) != DeviceName::kNone) return -ENODEV;
    // O_EXCL: a file that another writer made meanwhile is never replaced.
    // 0640: a log tells what ran and when, which is not for every user.
    int fd = open(name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0640);
    if (fd < 0) return -errno;
    // Between the creation and the lock another writer may have opened the
    // new file and locked it: then it is theirs to write first, and we are
    // in the place of one who found it created.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return -EEXIST;
    }
    return Remember(fd, false);
  }

  bool IsDevice(int handle) override {
    auto it = devices_.find(handle);
    return it != devices_.end() && it->second;
  }

  long Size(int handle) override {
    struct stat st;
    if (fstat(handle, &st) != 0) return -errno;
    return static_cast<long>(st.st_size);
  }

  long ReadAt(int handle, char* buffer, std::size_t n, long offset) override {
    for (;;) {
      ssize_t got = pread(handle, buffer, n, static_cast<off_t>(offset));
      if (got >= 0) return static_cast<long>(got);
      if (errno != EINTR) return -errno;
    }
  }

  int Truncate(int handle, long size) override {
    for (;;) {
      if (ftruncate(handle, static_cast<off_t>(size)) == 0) return 0;
      if (errno != EINTR) return -errno;
    }
  }

  int Write(int handle, std::string_view bytes) override {
    // One write carries the line; the loop only finishes what a signal or a
    // nearly full disk cut short, and the lock keeps the rest in place.
    while (!bytes.empty()) {
      ssize_t put = write(handle, bytes.data(), bytes.size());
      if (put < 0) {
        if (errno == EINTR) continue;
        // "con" on a terminal that hung up: nobody can read the line, and
        // the hang-up is a stop of its own, not an I/O error.
        if (errno == EIO && HungUpTerminal(handle)) return 0;
        return -errno;
      }
      if (put == 0) return -EIO;
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
  }

  int Close(int handle) override {
    devices_.erase(handle);
    // The lock goes with the last descriptor of the open file. Linux frees
    // the descriptor even when close reports EINTR, so that is no failure.
    if (close(handle) != 0 && errno != EINTR) return -errno;
    return 0;
  }

 private:
  static int Opened(int fd) { return fd >= 0 ? fd : -errno; }

  static int CloseWith(int fd, int error) {
    close(fd);
    return -error;
  }

  int Remember(int fd, bool device) {
    if (fd >= 0) devices_[fd] = device;
    return fd;
  }

  std::unordered_map<int, bool> devices_;
};

}  // namespace

std::unique_ptr<LogFiles> MakeNativeLogFiles() { return std::make_unique<PosixLogFiles>(); }

}  // namespace mavik
