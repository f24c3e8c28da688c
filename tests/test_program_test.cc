// The fixture itself: a real (here a hand-made) service in place of one fake
// reaches the program, the other fakes stay, and the service lives as long
// as the program that uses it.

#include "tests/test_program.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "program/store_access.h"

namespace mavik {
namespace {

// An environment with one answer, which tells when it is gone.
class MarkedEnvironment final : public Environment {
 public:
  explicit MarkedEnvironment(bool& gone) : gone_(gone) {}
  ~MarkedEnvironment() override { gone_ = true; }
  std::string Get(const std::string& name) override { return name == "COMSPEC" ? "marked" : ""; }

 private:
  bool& gone_;
};

TEST(TestProgramTest, AServiceUsedInPlaceOfItsFakeIsTheOneTheProgramSees) {
  bool gone = false;
  {
    TestProgram t;
    MarkedEnvironment& used = t.Use(std::make_unique<MarkedEnvironment>(gone));
    EXPECT_EQ(t.program.platform.environment, &used);
    EXPECT_EQ(t.program.platform.environment->Get("COMSPEC"), "marked");
    // The others are still the fakes.
    EXPECT_EQ(t.program.platform.clock, &t.clock);
    EXPECT_EQ(t.program.platform.end, &t.end);
    EXPECT_EQ(t.program.platform.program_path, "/opt/mavik/mavik");
    EXPECT_EQ(NowStamp(t.program), " 5-JAN-2027, 03:04:05.06");
    EXPECT_FALSE(gone) << "kept while the program may use it";
  }
  EXPECT_TRUE(gone) << "released with the program";
}

// A clock that tells when it is gone, beside the environment that does.
class MarkedClock final : public Clock {
 public:
  explicit MarkedClock(std::vector<std::string>& gone) : gone_(gone) {}
  ~MarkedClock() override { gone_.push_back("clock"); }
  DateReading Date() override { return {}; }
  TimeReading Time() override { return {}; }
  std::uint32_t RandomSeed() override { return 0; }

 private:
  std::vector<std::string>& gone_;
};

class OrderedEnvironment final : public Environment {
 public:
  explicit OrderedEnvironment(std::vector<std::string>& gone) : gone_(gone) {}
  ~OrderedEnvironment() override { gone_.push_back("environment"); }
  std::string Get(const std::string&) override { return ""; }

 private:
  std::vector<std::string>& gone_;
};

// A service put in later may ask one put in before it (a runner its end):
// they go last first.
TEST(TestProgramTest, ServicesPutInPlaceGoLastFirst) {
  std::vector<std::string> gone;
  {
    TestProgram t;
    t.Use(std::make_unique<MarkedClock>(gone));
    t.Use(std::make_unique<OrderedEnvironment>(gone));
  }
  EXPECT_EQ(gone, (std::vector<std::string>{"environment", "clock"}));
}

TEST(TestProgramTest, EachProgramHasItsOwnServices) {
  bool gone = false;
  TestProgram replaced;
  TestProgram plain;
  replaced.Use(std::make_unique<MarkedEnvironment>(gone));
  replaced.platform.program_path = "/usr/bin/nightly";
  EXPECT_EQ(plain.program.platform.environment, &plain.environment);
  EXPECT_EQ(plain.program.platform.environment->Get("COMSPEC"), "/bin/sh");
  EXPECT_EQ(plain.program.platform.program_path, "/opt/mavik/mavik");
  EXPECT_EQ(replaced.program.platform.program_path, "/usr/bin/nightly");
}

}  // namespace
}  // namespace mavik
