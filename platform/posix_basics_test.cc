// The POSIX clock, program path and environment against the real system.

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/services.h"
#include "tests/e2e/harness.h"

namespace mavik {
namespace {

// Sets (or, with nullopt, removes) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// ---- Clock

// Reads date, time and date between two looks at CLOCK_REALTIME, the clock
// the waiter reads (time() is the coarse clock and may still show the old
// second when the real one has turned): when the second did not change
// meanwhile, the readings must be what localtime says of it.
struct Reading {
  DateReading date;
  TimeReading time;
  time_t second;
  struct tm expected;
};

time_t RealtimeSecond() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

std::optional<Reading> ReadWithinOneSecond(Clock& clock) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    time_t before = RealtimeSecond();
    Reading r{clock.Date(), clock.Time(), before, {}};
    DateReading again = clock.Date();
    time_t after = RealtimeSecond();
    if (before != after || again.day_of_week != r.date.day_of_week) continue;
    localtime_r(&before, &r.expected);
    return r;
  }
  return std::nullopt;
}

void ExpectAgrees(const Reading& r) {
  EXPECT_EQ(r.date.year, r.expected.tm_year + 1900);
  EXPECT_EQ(r.date.month, r.expected.tm_mon + 1);
  EXPECT_EQ(r.date.day, r.expected.tm_mday);
  EXPECT_EQ(r.date.day_of_week, r.expected.tm_wday);
  EXPECT_EQ(r.time.hour, r.expected.tm_hour);
  EXPECT_EQ(r.time.minute, r.expected.tm_min);
  EXPECT_EQ(r.time.second, r.expected.tm_sec);
  EXPECT_GE(r.time.hundredths, 0);
  EXPECT_LE(r.time.hundredths, 99);
}

TEST(PosixClockTest, ReadingsAreSaneAndAgreeWithLocaltime) {
  auto clock = MakeNativeClock();
  std::optional<Reading> r = ReadWithinOneSecond(*clock);
  ASSERT_TRUE(r.has_value()) << "the clock never stayed within one second";
  EXPECT_GE(r->date.year, 2024);
  EXPECT_GE(r->date.month, 1);
  EXPECT_LE(r->date.month, 12);
  EXPECT_GE(r->date.day, 1);
  EXPECT_LE(r->date.day, 31);
  ExpectAgrees(*r);
}

// Local time honours TZ: each zone reads UTC moved by its offset.
TEST(PosixClockTest, HonoursTheTimeZone) {
  struct Case {
    const char* zone;
    int hours_east;
  } cases[] = {{"MVK-3", 3}, {"MVK+11", -11}, {"UTC0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    ScopedEnv tz("TZ", c.zone);
    auto clock = MakeNativeClock();
    std::optional<Reading> r = ReadWithinOneSecond(*clock);
    ASSERT_TRUE(r.has_value());
    ExpectAgrees(*r);
    time_t shifted = r->second + c.hours_east * 3600;
    struct tm zone_time;
    gmtime_r(&shifted, &zone_time);
    EXPECT_EQ(r->date.day, zone_time.tm_mday);
    EXPECT_EQ(r->time.hour, zone_time.tm_hour);
    EXPECT_EQ(r->time.minute, zone_time.tm_min);
  }
  tzset();
}

// ---- Program path

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : std::string();
}

std::string SelfExe() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// A directory (without links of its own in its path) with an executable
// "mavik", a link "nightly" to it, and a subdirectory "notexec" whose
// "nightly" is a plain file that may not be run.
class ProgramPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = RealPath(dir.path());
    ASSERT_FALSE(root.empty());
    dir.Write("mavik", "#!/bin/sh\n");
    ASSERT_EQ(chmod((root + "/mavik").c_str(), 0755), 0);
    dir.Symlink("mavik", "nightly");
    ASSERT_EQ(mkdir((root + "/notexec").c_str(), 0755), 0);
    dir.Write("notexec/nightly", "data\n");
    ASSERT_EQ(chmod((root + "/notexec/nightly").c_str(), 0644), 0);
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd = cwd;
  }
  void TearDown() override { ASSERT_EQ(chdir(old_cwd.c_str()), 0); }

  std::string PathFor(const char* argv0) { return NativeProgramPath(argv0); }

  e2e::TempDir dir;
  std::string root;
  std::string old_cwd;
};

TEST_F(ProgramPathTest, ALinksOwnNameCounts) {
  EXPECT_EQ(PathFor((root + "/nightly").c_str()), root + "/nightly");
  EXPECT_EQ(PathFor((root + "/mavik").c_str()), root + "/mavik");
  EXPECT_EQ(PathFor((root + "//./nightly").c_str()), root + "/nightly");
}

TEST_F(ProgramPathTest, RelativePathsAreMadeAbsoluteAtStart) {
  ASSERT_EQ(chdir(root.c_str()), 0);
  EXPECT_EQ(PathFor("./nightly"), root + "/nightly");
  EXPECT_EQ(PathFor("notexec/../nightly"), root + "/notexec/../nightly");
  ASSERT_EQ(chdir("notexec"), 0);
  EXPECT_EQ(PathFor("../nightly"), root + "/notexec/../nightly");

  // Found at start: a later change of directory does not move it.
  ASSERT_EQ(chdir(root.c_str()), 0);
  const std::string path = NativeProgramPath("./nightly");
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(path, root + "/nightly");
}

TEST_F(ProgramPathTest, ABareNameIsLookedUpOnPath) {
  {
    ScopedEnv path("PATH", "/nonexistent:" + root + "/notexec:" + root + ":/bin");
    EXPECT_EQ(PathFor("nightly"), root + "/nightly") << "a file that may not be run is no match";
  }
  {
    // An empty entry is the working directory.
    ASSERT_EQ(chdir(root.c_str()), 0);
    ScopedEnv path("PATH", "/nonexistent::/bin");
    EXPECT_EQ(PathFor("nightly"), root + "/nightly");
  }
}

TEST_F(ProgramPathTest, FallsBackToTheRunningExecutable) {
  const std::string self = SelfExe();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(PathFor((root + "/missing").c_str()), self);
  EXPECT_EQ(PathFor(""), self);
  EXPECT_EQ(PathFor(nullptr), self);
  {
    ScopedEnv path("PATH", "/nonexistent");
    EXPECT_EQ(PathFor("nightly"), self);
  }
  {
    ScopedEnv path("PATH", std::nullopt);
    EXPECT_EQ(PathFor("nightly"), self);
  }
  EXPECT_EQ(PathFor(root.c_str()), self) << "a directory is no program";
}

// ---- Environment

TEST(PosixEnvironmentTest, ComspecAndOtherVariables) {
  auto environment = MakeNativeEnvironment();
  struct Case {
    const char* name;
    std::optional<std::string> value;
    const char* answer;
  } cases[] = {
      {"COMSPEC", std::nullopt, "/bin/sh"},  // unset: the system's shell
      {"COMSPEC", "", ""},                   // set empty: stays empty
      {"COMSPEC", "/usr/bin/env", "/usr/bin/env"},
      {"MAVIK_TEST_VARIABLE", std::nullopt, ""},
      {"MAVIK_TEST_VARIABLE", "", ""},
      {"MAVIK_TEST_VARIABLE", "a b=c", "a b=c"},
      {"comspec", std::nullopt, ""},  // names are case-sensitive here
  };
  for (const Case& c : cases) {
    ScopedEnv variable(c.name, c.value);
    EXPECT_EQ(environment->Get(c.name), c.answer)
        << c.name << (c.value ? " = [" + *c.value + "]" : " unset");
  }
}

}  // namespace
}  // namespace mavik
