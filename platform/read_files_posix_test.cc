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

TEST_F(ReadFilesPosixTest, FilesOpenReadOnlyAndAreNotPassedToCommands) {
  int handle = files->OpenRead(empty);
  ASSERT_GE(handle, 0);
  int flags = fcntl(handle, F_GETFL);
  EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
  EXPECT_NE(fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
  files->Close(handle);
}

}  // namespace
}  // namespace mavik
