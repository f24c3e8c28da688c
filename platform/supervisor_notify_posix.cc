#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "platform/services.h"
#include "platform/supervisor_notify.h"

#if MAVIK_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

namespace mavik {

namespace {

// JOURNAL_STREAM holds "device:inode" of the stream systemd connected to the
// journal; a descriptor is the journal's when it is that very file (not one
// the output was redirected to later).
bool IsJournalStream(int fd) {
  const char* named = std::getenv("JOURNAL_STREAM");
  if (named == nullptr) return false;
  char* end = nullptr;
  const unsigned long long device = std::strtoull(named, &end, 10);
  if (end == named || *end != ':') return false;
  const char* inode_text = end + 1;
  const unsigned long long inode = std::strtoull(inode_text, &end, 10);
  if (end == inode_text || *end != '\0') return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  return static_cast<unsigned long long>(st.st_dev) == device &&
         static_cast<unsigned long long>(st.st_ino) == inode;
}

// The screen channel is the controlling terminal where there is one, else
// standard error, as the terminal opens it.
bool ScreenIsStandardError() {
  const int fd = ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return true;
  ::close(fd);
  return false;
}

class PosixSupervisorNotify final : public SupervisorNotify {
 public:
  PosixSupervisorNotify() {
    journal_.report = IsJournalStream(STDOUT_FILENO);
    journal_.screen = ScreenIsStandardError() && IsJournalStream(STDERR_FILENO);
#if MAVIK_HAVE_SYSTEMD
    std::uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0) watchdog_ms_ = static_cast<std::int64_t>(usec / 1000);
#endif
  }

  void Notify(std::string_view state) override {
#if MAVIK_HAVE_SYSTEMD
    std::string message(state);
    // A reload is told with the moment it began, by which a newer systemd
    // tells one reload from the next.
    if (message.find("RELOADING=1") != std::string::npos) {
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      const std::uint64_t usec = static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
                                 static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
      message += "\nMONOTONIC_USEC=" + std::to_string(usec);
    }
    sd_notify(0, message.c_str());
#else
    (void)state;
#endif
  }

  std::int64_t WatchdogIntervalMs() override { return watchdog_ms_; }
  JournalChannels Journal() override { return journal_; }

 private:
  JournalChannels journal_;
  std::int64_t watchdog_ms_ = 0;
};

}  // namespace

std::unique_ptr<SupervisorNotify> MakeNativeSupervisorNotify() {
  return std::make_unique<PosixSupervisorNotify>();
}

}  // namespace mavik
