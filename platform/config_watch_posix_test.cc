#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/config_watch.h"
#include "platform/program_end_fake.h"
#include "platform/services.h"
#include "platform/wait_set.h"

namespace mavik {
namespace {

// A folder with a configuration file reached through a "..data" link, as a
// mounted configuration is, and an include file beside it.
struct WatchedFolder {
  WatchedFolder() {
    char pattern[] = "/tmp/mavik-config-watch-XXXXXX";
    dir = mkdtemp(pattern);
    mkdir((dir + "/v1").c_str(), 0700);
    Write("v1/mavik.cfg", "wait=1");
    EXPECT_EQ(symlink("v1", (dir + "/..data").c_str()), 0);
    EXPECT_EQ(symlink("..data/mavik.cfg", (dir + "/mavik.cfg").c_str()), 0);
    Write("inc.cfg", "x=1");
  }
  ~WatchedFolder() {
    watch->Stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir + "/" + name, std::ios::trunc) << text;
  }
  void Rename(const std::string& from, const std::string& to) const {
    ASSERT_EQ(std::rename((dir + "/" + from).c_str(), (dir + "/" + to).c_str()), 0);
  }
  // The descriptor the watch handed to the wait, or -1.
  int Descriptor() const {
    const std::vector<std::intptr_t>& handed = waits->Source(WaitSource::kConfigWatch);
    return handed.empty() ? -1 : static_cast<int>(handed.front());
  }
  // Waits (at most 10 s) until the wait is woken by the watch.
  bool Woken() const {
    WaitRequest request;
    request.timeout_ns = 10000000000;
    request.keyboard = false;
    request.children = false;
    return waits->Wait(request) == Woken::kWatch;
  }

  std::string dir;
  FakeProgramEnd end;
  std::unique_ptr<WaitSet> waits = MakeNativeWaitSet(end);
  std::unique_ptr<ConfigWatch> watch = MakeNativeConfigWatch(*waits);
};

struct ConfigWatchPosixTest : ::testing::Test, WatchedFolder {};

TEST_F(ConfigWatchPosixTest, EachWayAFileChangesIsOneChange) {
  struct Case {
    const char* what;
    std::function<void(WatchedFolder&)> change;
  };
  const Case cases[] = {
      {"written in place", [](WatchedFolder& t) { t.Write("inc.cfg", "x=2"); }},
      {"a new file renamed over",
       [](WatchedFolder& t) {
         t.Write("inc.new", "x=3");
         t.Rename("inc.new", "inc.cfg");
       }},
      {"the ..data link swapped",
       [](WatchedFolder& t) {
         mkdir((t.dir + "/v2").c_str(), 0700);
         t.Write("v2/mavik.cfg", "wait=2");
         EXPECT_EQ(symlink("v2", (t.dir + "/..tmp").c_str()), 0);
         t.Rename("..tmp", "..data");
       }},
      {"a file that was not there", [](WatchedFolder& t) { t.Write("mavik.cf", "x"); }},
      {"written behind the link", [](WatchedFolder& t) { t.Write("v1/mavik.cfg", "w"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WatchedFolder t;
    ASSERT_EQ(t.watch->Watch({t.dir + "/mavik.cf", t.dir + "/mavik.cfg", t.dir + "/inc.cfg"}), 0);
    EXPECT_FALSE(t.watch->TakeChange());
    c.change(t);
    ASSERT_TRUE(t.Woken());
    EXPECT_TRUE(t.watch->TakeChange());
    EXPECT_FALSE(t.watch->TakeChange());
  }
}

// A file noted at its read and changed before the watch is set is a change
// at the first look, with no event to wake for; one left as read is none.
TEST_F(ConfigWatchPosixTest, AChangeBetweenTheReadAndTheWatchIsSeenAtOnce) {
  struct Case {
    const char* what;
    std::function<void(WatchedFolder&)> change;
    bool changed;
  };
  const Case cases[] = {
      {"left as read", [](WatchedFolder&) {}, false},
      {"written in place", [](WatchedFolder& t) { t.Write("inc.cfg", "x=22"); }, true},
      {"a new file renamed over",
       [](WatchedFolder& t) {
         t.Write("inc.new", "x=3");
         t.Rename("inc.new", "inc.cfg");
       },
       true},
      {"a file that was not there", [](WatchedFolder& t) { t.Write("mavik.cf", "x"); }, true},
      {"removed", [](WatchedFolder& t) { std::remove((t.dir + "/inc.cfg").c_str()); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WatchedFolder t;
    const std::vector<std::string> files = {t.dir + "/mavik.cf", t.dir + "/inc.cfg"};
    for (const std::string& file : files) t.watch->NoteRead(file);
    c.change(t);
    ASSERT_EQ(t.watch->Watch(files), 0);
    EXPECT_EQ(t.watch->TakeChange(), c.changed);
    EXPECT_FALSE(t.watch->TakeChange());
  }
}

// Other files of the folder wake the wait but are no change; once their
// events are taken the descriptor is quiet again.
TEST_F(ConfigWatchPosixTest, AnotherFileOfTheFolderIsNoChange) {
  ASSERT_EQ(watch->Watch({dir + "/mavik.cfg", dir + "/inc.cfg"}), 0);
  Write("other.txt", "a");
  Write("other.new", "b");
  Rename("other.new", "other.txt");
  ASSERT_TRUE(Woken());
  EXPECT_FALSE(watch->TakeChange());
  pollfd p{Descriptor(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0);
}

// Watching the same files again after a reload loses no change made since
// the last look.
TEST_F(ConfigWatchPosixTest, TheSameFilesAgainKeepAChangeNotYetTaken) {
  ASSERT_EQ(watch->Watch({dir + "/inc.cfg"}), 0);
  Write("inc.cfg", "x=changed");
  ASSERT_TRUE(Woken());
  ASSERT_EQ(watch->Watch({dir + "/inc.cfg"}), 0);
  EXPECT_TRUE(watch->TakeChange());
}

TEST_F(ConfigWatchPosixTest, StoppedItHasNoDescriptor) {
  ASSERT_EQ(watch->Watch({dir + "/inc.cfg"}), 0);
  EXPECT_GE(Descriptor(), 0);
  watch->Stop();
  EXPECT_EQ(Descriptor(), -1);
  EXPECT_LT(watch->Watch({dir + "/missing/x.cfg"}), 0);
  EXPECT_EQ(Descriptor(), -1);
}

}  // namespace
}  // namespace mavik
