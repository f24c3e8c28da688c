#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/program_end_fake.h"
#include "platform/read_files.h"
#include "platform/services.h"

namespace mavik {
namespace {

// A scoped temporary directory with a read-only file, an empty file and a
// subdirectory in it.
struct ReadFilesPosixTest : ::testing::Test {
  ReadFilesPosixTest() {
    char pattern[] = "/tmp/mavik-read-files-XXXXXX";
    dir = mkdtemp(pattern);
    readonly = dir + "/readonly.cf";
    std::ofstream(readonly) << "abc\r\ndef";
    chmod(readonly.c_str(), 0444);
    empty = dir + "/empty.cf";
    std::ofstream(empty).flush();
    subdir = dir + "/sub";
    mkdir(subdir.c_str(), 0755);
  }
  ~ReadFilesPosixTest() override {
    std::remove(readonly.c_str());
    std::remove(empty.c_str());
    rmdir(subdir.c_str());
    rmdir(dir.c_str());
  }

  std::string dir, readonly, empty, subdir;
  FakeProgramEnd end;
  std::unique_ptr<ReadFiles> files = MakeNativeReadFiles(end);
};

TEST_F(ReadFilesPosixTest, FileWithoutWritePermissionReadsAsItIs) {
  int handle = files->OpenRead(readonly);
  ASSERT_GE(handle, 0) << -handle;
  char buffer[64];
  long got = files->Read(handle, buffer, sizeof buffer);
  ASSERT_EQ(got, 8);
  EXPECT_EQ(std::string(buffer, got), "abc\r\ndef");  // no line-end translation
  EXPECT_EQ(files->Read(handle, buffer, sizeof buffer), 0);
  EXPECT_EQ(files->Close(handle), 0);
}

TEST_F(ReadFilesPosixTest, FileWithoutWritePermissionEndsAfterItsLastBlock) {
  int handle = files->OpenRead(readonly);
  ASSERT_GE(handle, 0) << -handle;
  EXPECT_FALSE(files->AtEnd(handle));
  unsigned char buffer[5];
  EXPECT_EQ(files->Read(handle, buffer, 5), 5);
  EXPECT_FALSE(files->AtEnd(handle));
  EXPECT_EQ(files->Read(handle, buffer, 5), 3);
  EXPECT_TRUE(files->AtEnd(handle));
  EXPECT_EQ(files->Close(handle), 0);

  handle = files->OpenRead(empty);
  ASSERT_GE(handle, 0);
  EXPECT_TRUE(files->AtEnd(handle));
  EXPECT_EQ(files->Close(handle), 0);
}

TEST_F(ReadFilesPosixTest, MissingFilesAndDirectoriesDoNotOpen) {
  struct Case {
    std::string name;
    int error;
  } cases[] = {
      {dir + "/missing.cfg", -ENOENT},
      {subdir, -EISDIR},
      {readonly + "/below", -ENOTDIR},
      {"", -ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(files->OpenRead(c.name), c.error);
  }
}

// A FIFO without a writer opens at once instead of waiting for one, and is
// told apart from a file, as a device is; a link is described by its target.
TEST_F(ReadFilesPosixTest, WhatOpenedIsToldWithoutEverWaiting) {
  const std::string fifo = dir + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = dir + "/link";
  ASSERT_EQ(symlink(readonly.c_str(), link.c_str()), 0);
  struct Case {
    std::string name;
    FileFacts::Kind kind;
    std::uint32_t mode;
  } cases[] = {
      {fifo, FileFacts::Kind::kFifo, 0600},
      {"/dev/zero", FileFacts::Kind::kDevice, 0666},
      {readonly, FileFacts::Kind::kRegular, 0444},
      {link, FileFacts::Kind::kRegular, 0444},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int handle = files->OpenRead(c.name);
    ASSERT_GE(handle, 0) << -handle;
    FileFacts facts;
    ASSERT_EQ(files->Describe(handle, facts), 0);
    EXPECT_EQ(facts.kind, c.kind);
    EXPECT_TRUE(facts.has_owner);
    EXPECT_EQ(facts.mode, c.mode);
    struct stat info {};
    ASSERT_EQ(stat(c.name.c_str(), &info), 0);
    EXPECT_EQ(facts.owner, info.st_uid);
    EXPECT_EQ(facts.owner_name, info.st_uid == 0 ? "root" : facts.owner_name);
    EXPECT_EQ(files->Close(handle), 0);
  }
  unlink(link.c_str());
  unlink(fifo.c_str());
  EXPECT_EQ(files->RunsAsRoot(), geteuid() == 0);
}

TEST_F(ReadFilesPosixTest, FilesOpenReadOnlyAndAreNotPassedToCommands) {
  int handle = files->OpenRead(empty);
  ASSERT_GE(handle, 0);
  int flags = fcntl(handle, F_GETFL);
  EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(flags & O_NONBLOCK, 0) << "only the open must not wait";
  EXPECT_NE(fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
  files->Close(handle);
}

// A read that waits (a pipe, a terminal) goes on through a signal that is
// no stop, and ends at once with EINTR when the end's stop count has changed:
// the stop the end shows is the one the read acts on.
FakeProgramEnd* signalled_end = nullptr;
std::atomic<bool> signal_is_a_stop{false};
extern "C" void CountAStop(int) {
  if (signal_is_a_stop) ++signalled_end->stop_count;
}

TEST(ReadFilesStopTest, AWaitingReadEndsOnAStopOfItsEndAlone) {
  struct sigaction wake {};
  wake.sa_handler = CountAStop;
  sigemptyset(&wake.sa_mask);
  wake.sa_flags = 0;  // no restart: the read must see EINTR
  struct sigaction old {};
  ASSERT_EQ(::sigaction(SIGUSR2, &wake, &old), 0);
  FakeProgramEnd end;
  signalled_end = &end;
  std::unique_ptr<ReadFiles> files = MakeNativeReadFiles(end);
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "a stop" : "no stop");
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    signal_is_a_stop = stop;
    std::atomic<bool> done{false};
    long got = 0;
    char byte = 0;
    std::thread reader([&] {
      got = files->Read(pipe_ends[0], &byte, 1);
      done = true;
    });
    // Signals until the read has ended (a stop) or for a while (none); the
    // ceiling is generous, for a busy machine.
    for (int i = 0; i < (stop ? 3000 : 20) && !done; ++i) {
      ::pthread_kill(reader.native_handle(), SIGUSR2);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(done.load(), stop);
    if (!done) {
      ASSERT_EQ(::write(pipe_ends[1], "x", 1), 1);
    }
    reader.join();
    if (stop) {
      EXPECT_EQ(got, -EINTR);
    } else {
      EXPECT_EQ(got, 1);
      EXPECT_EQ(byte, 'x');
    }
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
  }
  ::sigaction(SIGUSR2, &old, nullptr);
  signalled_end = nullptr;
}

}  // namespace
}  // namespace mavik
