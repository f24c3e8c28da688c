// The POSIX wait on real descriptors: each source it was handed ends it for
// its own reason, and one it was not asked to watch does not.

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/program_end_fake.h"
#include "platform/services.h"
#include "platform/wait_set.h"

namespace mavik {
namespace {

constexpr std::int64_t kLong = 60000000000;  // a minute: never reached in a passing test

std::int64_t WallNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  void Put() const { EXPECT_EQ(::write(fds[1], "x", 1), 1); }
  int fds[2] = {-1, -1};
};

// A wait handed a keyboard and a watch, each a pipe to make ready by hand.
struct HandedWait {
  HandedWait() {
    waits->SetSource(WaitSource::kKeyboard, {keyboard.fds[0]});
    waits->SetSource(WaitSource::kConfigWatch, {watch.fds[0]});
  }
  FakeProgramEnd end;
  Pipe keyboard;
  Pipe watch;
  std::unique_ptr<WaitSet> waits = MakeNativeWaitSet(end);
};

struct WaitSetPosixTest : ::testing::Test, HandedWait {};

TEST_F(WaitSetPosixTest, EachSourceWakesForItsOwnReason) {
  struct Case {
    const char* what;
    void (*make_ready)(HandedWait&);
    Woken woken;
  };
  const Case cases[] = {
      {"a key", [](HandedWait& t) { t.keyboard.Put(); }, Woken::kKeyboard},
      {"the watch", [](HandedWait& t) { t.watch.Put(); }, Woken::kWatch},
      {"a stop", [](HandedWait& t) { t.end.stop_requested = true; }, Woken::kSignal},
      {"the list", [](HandedWait& t) { t.end.list_requests = 1; }, Woken::kSignal},
      {"a child's end", [](HandedWait& t) { ++t.end.child_ends; }, Woken::kChild},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandedWait t;
    c.make_ready(t);
    WaitRequest request;
    request.timeout_ns = kLong;
    EXPECT_EQ(t.waits->Wait(request), c.woken);
  }
}

TEST_F(WaitSetPosixTest, TheTimesEndIt) {
  WaitRequest request;
  request.timeout_ns = 20000000;
  EXPECT_EQ(waits->Wait(request), Woken::kTimeout);
  request.timeout_ns = kLong;
  request.wall_instant_ns = WallNs() + 20000000;
  EXPECT_EQ(waits->Wait(request), Woken::kWallTime);
  // An instant gone by ends it at once.
  request.wall_instant_ns = WallNs() - 1000000000;
  EXPECT_EQ(waits->Wait(request), Woken::kWallTime);
}

// What the request leaves out does not end the wait, and is still there for
// a later one; a child's end is told once.
TEST_F(WaitSetPosixTest, SourcesLeftOutWaitForALaterWait) {
  keyboard.Put();
  watch.Put();
  ++end.child_ends;
  WaitRequest narrow;
  narrow.timeout_ns = 20000000;
  narrow.keyboard = false;
  narrow.watch = false;
  narrow.children = false;
  EXPECT_EQ(waits->Wait(narrow), Woken::kTimeout);
  WaitRequest children = narrow;
  children.children = true;
  EXPECT_EQ(waits->Wait(children), Woken::kChild);
  EXPECT_EQ(waits->Wait(children), Woken::kTimeout);
  WaitRequest watching = narrow;
  watching.watch = true;
  EXPECT_EQ(waits->Wait(watching), Woken::kWatch);
  // A source handed over anew replaces the one before.
  Pipe other;
  waits->SetSource(WaitSource::kConfigWatch, {other.fds[0]});
  EXPECT_EQ(waits->Wait(watching), Woken::kTimeout);
  waits->SetSource(WaitSource::kConfigWatch, {});
  EXPECT_TRUE(waits->Source(WaitSource::kConfigWatch).empty());
}

}  // namespace
}  // namespace mavik
