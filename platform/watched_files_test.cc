// Where each followed file starts from, on every system alike: as its read
// saw it, else as last seen, else as it is when the watch is set.

#include "platform/watched_files.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace mavik {
namespace {

// The files as a test has them: a version each, -1 when missing.
std::map<std::string, int> versions;

int VersionOf(const std::string& file) {
  auto it = versions.find(file);
  return it == versions.end() ? -1 : it->second;
}

struct WatchedFilesTest : ::testing::Test {
  WatchedFilesTest() { versions = {{"main.cfg", 1}, {"more.cfg", 1}}; }
  WatchedFiles<int> files{VersionOf};
};

TEST_F(WatchedFilesTest, AChangeBetweenTheReadAndTheWatchIsSeenAtTheFirstLook) {
  files.Note("main.cfg");
  versions["main.cfg"] = 2;  // while the start-up commands ran
  files.Follow({"main.cfg"});
  EXPECT_TRUE(files.TakeFirstLook());
  EXPECT_FALSE(files.TakeFirstLook()) << "once";
  EXPECT_TRUE(files.Changed());
  EXPECT_FALSE(files.Changed()) << "taken in";
}

TEST_F(WatchedFilesTest, AFileLeftAsReadOrNotNotedIsNoChange) {
  files.Note("main.cfg");
  versions["more.cfg"] = 2;  // before the watch, but never read: as it is now
  files.Follow({"main.cfg", "more.cfg"});
  EXPECT_FALSE(files.Changed());
}

// A reload of the same files that read none of them again keeps how each
// was last seen, so a change since the last look is not lost.
TEST_F(WatchedFilesTest, FollowedAgainWithoutARead) {
  files.Follow({"main.cfg", "more.cfg"});
  versions["more.cfg"] = 2;
  files.Follow({"main.cfg", "more.cfg"});
  EXPECT_TRUE(files.Changed());
}

TEST_F(WatchedFilesTest, NotesAreSpentByTheWatchTheyPrecede) {
  files.Note("main.cfg");
  files.Follow({"main.cfg"});
  EXPECT_FALSE(files.Changed());
  versions["main.cfg"] = 2;
  EXPECT_TRUE(files.Changed());
  files.Clear();
  files.Follow({"main.cfg"});  // no note now: as it is
  EXPECT_FALSE(files.Changed());
}

}  // namespace
}  // namespace mavik
