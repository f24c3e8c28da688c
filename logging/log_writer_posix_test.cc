// The POSIX log files with real files, devices and FIFOs, written through the
// real log writer. Pauses, clock and screen are the fakes', so the 25 refused
// attempts before a creation cost no real time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "logging/log_writer.h"
#include "platform/clock_fake.h"
#include "platform/environment_fake.h"
#include "platform/heap_arena.h"
#include "platform/program_end_fake.h"
#include "platform/program_runner_fake.h"
#include "platform/read_files_fake.h"
#include "platform/services.h"
#include "platform/terminal_fake.h"
#include "program/program.h"
#include "tests/e2e/harness.h"
#include "tests/scoped_working_directory.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

constexpr char kWarning[] = "Warning: Can't find and open log-file!\n";
// The warning with the line that names the file and the system's reason.
std::string Warned(const std::string& path, const std::string& reason) {
  return kWarning + ("Log file " + path + ": " + reason + ".\n");
}

// TestProgram with the real log files in place of the fake ones.
struct RealFilesProgram : TestProgram {
  RealFilesProgram() { StartLogWriter(program); }

  // Under the fake's name, which it hides: the tests reach the real files.
  LogFiles* log_files = &Use(MakeNativeLogFiles());
};

// An open file description of its own holding the lock on path, as another
// copy of the waiter would while it writes.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path, int flags = O_RDONLY)
      : fd_(open(path.c_str(), flags | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path;
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
  }
  ~HeldLock() { Release(); }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// True when another file description could take the lock now.
bool Lockable(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool free_now = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free_now;
}

class LogFilesPosixTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir.PathOf(name); }
  void Log(const ShortString& message, const std::string& name) {
    WriteLog(p.program, message, ShortString(name));
  }
  std::string MaxAvail() { return std::to_string(p.heap.LargestFree()); }

  e2e::TempDir dir;
  RealFilesProgram p;
};

TEST_F(LogFilesPosixTest, ExistingFileGetsOneLineAtItsEndAfterOneAttempt) {
  dir.Write("x.log", "earlier\n");
  Log("hello", Path("x.log"));
  EXPECT_TRUE(p.terminal.pauses.empty());
  EXPECT_EQ(dir.Read("x.log"), "earlier\nMAVIK       :hello" + std::string(15, ' ') +
                                   " at  5-JAN-2027, 03:04:05.06 (MaxAvail=" + MaxAvail() + ")\n");
  EXPECT_TRUE(Lockable(Path("x.log")));
}

TEST_F(LogFilesPosixTest, MissingFileIsCreatedWithTheHeader) {
  Log("first", Path("new.log"));
  EXPECT_EQ(p.terminal.pauses.size(), 25u);
  std::string text = dir.Read("new.log");
  EXPECT_EQ(text.rfind("Created at ", 0), 0u) << text;
  EXPECT_NE(
      text.find(" by LOGGER (external proc.)\n" + std::string(62, '-') + "\nMAVIK       :first "),
      std::string::npos)
      << text;
  EXPECT_TRUE(p.terminal.screen.empty());
  EXPECT_TRUE(Lockable(Path("new.log")));
}

// A log tells what ran: a new one is for its owner and group only, under any
// umask; one that was there keeps its mode.
TEST_F(LogFilesPosixTest, CreatedFileIsForOwnerAndGroupAndAnExistingOneKeepsItsMode) {
  const mode_t old_mask = umask(0);
  Log("first", Path("new.log"));
  dir.Write("old.log", "");
  ASSERT_EQ(chmod(Path("old.log").c_str(), 0664), 0);
  Log("again", Path("old.log"));
  umask(old_mask);
  struct stat st {};
  ASSERT_EQ(stat(Path("new.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(stat(Path("old.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

TEST_F(LogFilesPosixTest, EndOfFileMarkIsCutOnDisk) {
  dir.Write("x.log", std::string("old\n\x1A") + "junk after the mark");
  Log("new", Path("x.log"));
  std::string text = dir.Read("x.log");
  EXPECT_EQ(text.substr(0, 20), "old\nMAVIK       :new");
  EXPECT_EQ(text.find('\x1A'), std::string::npos);
  EXPECT_EQ(text.find("junk"), std::string::npos);
}

TEST_F(LogFilesPosixTest, DirectoryGivesTheWarningAfter25Attempts) {
  ASSERT_EQ(mkdir(Path("logs").c_str(), 0755), 0);
  Log("lost", Path("logs"));
  const std::string warned = Warned(Path("logs"), "Is a directory");
  EXPECT_EQ(p.terminal.pauses.size(), 25u);
  EXPECT_EQ(p.terminal.screen, warned);
  struct stat st;
  ASSERT_EQ(stat(Path("logs").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// A file without write access. Root writes through any mode bits, so the
// case runs in a child that has given up root first.
TEST_F(LogFilesPosixTest, FileWithoutWriteAccessGivesTheWarningAfter25Attempts) {
  const std::string path = Path("read-only.log");
  dir.Write("read-only.log", "kept\n");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // so that nobody can reach it

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    if (access(path.c_str(), W_OK) == 0) _exit(77);
    RealFilesProgram q;
    WriteLog(q.program, "lost", ShortString(path));
    bool ok =
        q.terminal.pauses.size() == 25 && q.terminal.screen == Warned(path, "Permission denied");
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no way to lose write access to a file here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "no warning after 25 attempts";
  EXPECT_EQ(dir.Read("read-only.log"), "kept\n");
}

// Another copy of the waiter holds the file through all 25 attempts and lets
// go later: the line is appended to its file, which is never replaced.
TEST_F(LogFilesPosixTest, LockedFileIsWaitedForAndNeverReplaced) {
  dir.Write("x.log", "theirs\n");
  HeldLock lock(Path("x.log"));
  p.terminal.on_pause = [&] {
    if (p.terminal.pauses.size() == 30) lock.Release();
  };
  Log("mine", Path("x.log"));
  EXPECT_EQ(p.terminal.pauses.size(), 30u);
  std::string text = dir.Read("x.log");
  EXPECT_EQ(text.substr(0, 24), "theirs\nMAVIK       :mine");
  EXPECT_EQ(text.find("Created at"), std::string::npos);
  EXPECT_TRUE(p.terminal.screen.empty());
}

TEST_F(LogFilesPosixTest, FileCreatedByAnotherWhileWaitingIsAppendedTo) {
  p.terminal.on_pause = [&] {
    if (p.terminal.pauses.size() == 25) dir.Write("x.log", "Created by them\n");
  };
  Log("mine", Path("x.log"));
  std::string text = dir.Read("x.log");
  EXPECT_EQ(text.substr(0, 33), "Created by them\nMAVIK       :mine");
  EXPECT_EQ(text.find("Created at"), std::string::npos);
}

TEST_F(LogFilesPosixTest, LockIsHeldFromOpeningToClosing) {
  dir.Write("x.log", "");
  LogFiles& files = *p.log_files;
  int handle = files.OpenAppend(Path("x.log"));
  ASSERT_GE(handle, 0);
  EXPECT_FALSE(files.IsDevice(handle));
  EXPECT_FALSE(Lockable(Path("x.log")));
  EXPECT_EQ(files.Write(handle, "a line\n"), 0);
  EXPECT_FALSE(Lockable(Path("x.log")));
  // A second opening while it is held is a refused attempt.
  EXPECT_EQ(files.OpenAppend(Path("x.log")), -EWOULDBLOCK);
  EXPECT_EQ(files.Close(handle), 0);
  EXPECT_TRUE(Lockable(Path("x.log")));

  int created = files.Create(Path("made.log"));
  ASSERT_GE(created, 0);
  EXPECT_FALSE(Lockable(Path("made.log")));
  EXPECT_EQ(files.Close(created), 0);
  // Creating never replaces: the file now exists.
  dir.Write("made.log", "kept\n");
  EXPECT_EQ(files.Create(Path("made.log")), -EEXIST);
  EXPECT_EQ(dir.Read("made.log"), "kept\n");
}

TEST_F(LogFilesPosixTest, NulInAnyCaseWritesNothingAndCreatesNothing) {
  ScopedWorkingDirectory here(dir.path());
  for (const char* name : {"nul", "NUL", "Nul:", "nul:"}) {
    Log("gone", name);
    Log("", name);
  }
  EXPECT_TRUE(p.terminal.pauses.empty());
  EXPECT_TRUE(p.terminal.screen.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Without a controlling terminal "con" is standard error.
TEST_F(LogFilesPosixTest, ConWithoutTerminalIsStandardError) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();  // no controlling terminal from here on
    dup2(pipe_fds[1], STDERR_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (chdir(dir.path().c_str()) != 0) _exit(2);
    RealFilesProgram q;
    for (const char* name : {"con", "CON:", "Con"}) WriteLog(q.program, "console", name);
    _exit(q.terminal.pauses.empty() ? 0 : 1);
  }
  close(pipe_fds[1]);
  std::string out;
  char buffer[512];
  ssize_t got;
  while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, got);
  close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::string line = "MAVIK       :console" + std::string(13, ' ') + " at  5-JAN-2027, 03:04:05.06";
  int lines = 0;
  for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 3) << out;
  EXPECT_EQ(out.find("Created"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A FIFO with a reader is a device: written to, not locked (it is held
// here), and given no header.
TEST_F(LogFilesPosixTest, FifoWithReaderIsADevice) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
  int reader = open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  HeldLock lock(Path("pipe"), O_RDONLY | O_NONBLOCK);

  Log("through the pipe", Path("pipe"));
  EXPECT_TRUE(p.terminal.pauses.empty());
  char buffer[256];
  ssize_t got = read(reader, buffer, sizeof buffer);
  close(reader);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)).substr(0, 29),
            "MAVIK       :through the pipe");
}

TEST_F(LogFilesPosixTest, FifoWithoutReaderIsNeverReplacedByAFile) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
  Log("nobody reads", Path("pipe"));
  const std::string warned = Warned(Path("pipe"), "No such device or address");
  EXPECT_EQ(p.terminal.pauses.size(), 25u);
  EXPECT_EQ(p.terminal.screen, warned);
  struct stat st;
  ASSERT_EQ(stat(Path("pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A character device is written to without a lock (one is held here) and
// without a look at its end.
TEST_F(LogFilesPosixTest, CharacterDeviceIsNotLocked) {
  HeldLock lock("/dev/null");
  Log("into the void", "/dev/null");
  EXPECT_TRUE(p.terminal.pauses.empty());
  EXPECT_TRUE(p.terminal.screen.empty());
}

}  // namespace
}  // namespace mavik
