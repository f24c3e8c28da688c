// The Win32 watch on a real folder: a change to a watched file signals its
// folder's notification and is one change; another file of the folder is
// none.

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <memory>
#include <string>

#include "platform/config_watch.h"
#include "platform/program_end_fake.h"
#include "platform/services.h"
#include "platform/wait_set.h"

namespace mavik {
namespace {

struct ConfigWatchWin32Test : ::testing::Test {
  ConfigWatchWin32Test() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    dir = std::string(temp) + "mavik-watch-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    Write("mavik.cfg", "wait=1");
  }
  ~ConfigWatchWin32Test() override {
    watch->Stop();
    for (const char* name : {"mavik.cfg", "mavik.new", "other.txt"}) {
      DeleteFileA((dir + "\\" + name).c_str());
    }
    RemoveDirectoryA(dir.c_str());
  }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir + "\\" + name, std::ios::trunc | std::ios::binary) << text;
  }
  // Waits (at most 10 s) until a folder's notification is signalled.
  bool Woken() const {
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    DWORD n = 0;
    for (std::intptr_t object : waits->Source(WaitSource::kConfigWatch)) {
      if (n < MAXIMUM_WAIT_OBJECTS) handles[n++] = reinterpret_cast<HANDLE>(object);
    }
    return n > 0 && WaitForMultipleObjects(n, handles, FALSE, 10000) < WAIT_OBJECT_0 + n;
  }

  std::string dir;
  FakeProgramEnd end;
  std::unique_ptr<WaitSet> waits = MakeNativeWaitSet(end);
  std::unique_ptr<ConfigWatch> watch = MakeNativeConfigWatch(*waits);
};

TEST_F(ConfigWatchWin32Test, ASaveByRenameIsAChange) {
  ASSERT_EQ(watch->Watch({dir + "\\mavik.cfg"}), 0);
  EXPECT_FALSE(watch->TakeChange());
  Write("mavik.new", "wait=2 longer");
  ASSERT_TRUE(MoveFileExA((dir + "\\mavik.new").c_str(), (dir + "\\mavik.cfg").c_str(),
                          MOVEFILE_REPLACE_EXISTING));
  ASSERT_TRUE(Woken());
  EXPECT_TRUE(watch->TakeChange());
}

// A file noted at its read and changed before the watch is set is a change
// at the first look; one left as read is none.
TEST_F(ConfigWatchWin32Test, AChangeBetweenTheReadAndTheWatchIsSeenAtOnce) {
  for (const bool change : {false, true}) {
    SCOPED_TRACE(change ? "written after the read" : "left as read");
    watch->NoteRead(dir + "\\mavik.cfg");
    if (change) Write("mavik.cfg", "wait=2 longer");
    ASSERT_EQ(watch->Watch({dir + "\\mavik.cfg"}), 0);
    EXPECT_EQ(watch->TakeChange(), change);
    EXPECT_FALSE(watch->TakeChange());
    watch->Stop();
  }
}

TEST_F(ConfigWatchWin32Test, AnotherFileOfTheFolderIsNoChange) {
  ASSERT_EQ(watch->Watch({dir + "\\mavik.cfg"}), 0);
  Write("other.txt", "x");
  ASSERT_TRUE(Woken());
  EXPECT_FALSE(watch->TakeChange());
}

}  // namespace
}  // namespace mavik
