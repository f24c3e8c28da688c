#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "platform/posix.h"
#include "platform/read_files.h"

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
  std::unique_ptr<ReadFiles> files = MakePosixReadFiles();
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

}  // namespace
}  // namespace mavik
