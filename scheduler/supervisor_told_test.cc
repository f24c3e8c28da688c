// What the service manager is told over a whole run on fakes, and when:
// ready once the begin is logged, the reloads, the stop.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/startup.h"
#include "scheduler/driver.h"
#include "scheduler/reload.h"
#include "scheduler/wait_records.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

using Strings = std::vector<std::string>;

constexpr const char* kMain = "/opt/mavik/mavik.cfg";
constexpr const char* kShutdownRecord = "wait=??-???-????, ??:??:?? *shutdown\n";

// Each state told, with whether the begin line and the banner were out by
// then (the log is standard output here).
struct Told {
  std::string state;
  bool begun;
  bool banner;
  bool operator==(const Told&) const = default;
};

class SupervisorToldTest : public ::testing::Test {
 protected:
  SupervisorToldTest() {
    t.supervisor.on_notify = [this](const std::string& state) {
      const std::string& report = t.terminal.report;
      told.push_back({state, report.find("+ BEGIN {Main}") != std::string::npos,
                      report.find("Mavik 1.03") != std::string::npos});
    };
  }
  int Run(const std::string& config) {
    t.read_files.files[kMain] = config;
    return ExitCodeOf([this] { RunMavik(t.platform); });
  }
  TestProgram t;
  std::vector<Told> told;
};

// Ready after the start-up commands and the begin line, before the banner;
// the stop once, as the shutdown sequence begins.
TEST_F(SupervisorToldTest, ReadyOnceTheBeginIsLoggedAndStoppingAtTheEnd) {
  EXPECT_EQ(Run(std::string("logfile=\ncommand=echo hi\n") + kShutdownRecord), 0);
  EXPECT_EQ(told, (std::vector<Told>{{"READY=1", true, false}, {"STOPPING=1", true, true}}));
}

// A start that ends in a fatal stop is never ready: the supervisor sees
// the process end while it starts, and the start fails.
TEST_F(SupervisorToldTest, AFatalStartIsNeverReady) {
  // A compiled file that ends inside a record: exit code 67.
  t.read_files.files["/opt/mavik/mavik.cf"] = std::string("\x05\x00wa", 4);
  EXPECT_EQ(Run("logfile=\n"), 67);
  EXPECT_EQ(told, (std::vector<Told>{{"STOPPING=1", false, false}}));
}

// While the loop sleeps, the status names the next window of all records.
TEST_F(SupervisorToldTest, TheStatusNamesTheNextWindowWhileTheLoopSleeps) {
  t.clock.Set(2026, 12, 31, 23, 0, 0, 0);
  t.terminal.wait_sleeps = true;
  t.supervisor.on_notify = [this](const std::string& state) {
    if (state.rfind("STATUS=", 0) == 0) t.end.stop_requested = true;
  };
  EXPECT_EQ(Run("wait=?2-JAN-2027, 03:??:?? later\nwait=?1-JAN-2027, 03:??:?? sooner\n"), 255);
  EXPECT_EQ(t.supervisor.told, (Strings{"READY=1",
                                        "STATUS=Waiting for the next window at 1-JAN-2027, "
                                        "03:00:00.00",
                                        "STOPPING=1"}));
}

// A reload is told as it begins and as it ends: ready again with the new
// configuration, or the reason of its refusal and ready with the old one.
TEST(SupervisorToldReloadTest, ReloadsAreToldWithTheirOutcome) {
  TestProgram t;
  t.read_files.files[kMain] = "logfile=\nwait=01-JAN-1990, 00:00:00 old\n";
  ConfigStartup(t.program);
  SchedulerState scheduler;
  PrepareWaitRecords(t.program, scheduler);
  StartReloads(t.program);

  t.read_files.files[kMain] = "logfile=\nwait=01-JAN-1991, 00:00:00 new\n";
  Reload(t.program, scheduler);
  EXPECT_EQ(t.supervisor.told, (Strings{"RELOADING=1", "READY=1\nSTATUS=Configuration reloaded"}));

  t.supervisor.told.clear();
  t.read_files.files.erase(kMain);
  Reload(t.program, scheduler);
  ASSERT_EQ(t.supervisor.told.size(), 2u);
  EXPECT_EQ(t.supervisor.told[0], "RELOADING=1");
  EXPECT_EQ(t.supervisor.told[1].rfind("STATUS=Reload refused: /opt/mavik/mavik.cfg: cannot be "
                                       "opened: ",
                                       0),
            0u)
      << t.supervisor.told[1];
  EXPECT_TRUE(t.supervisor.told[1].ends_with("\nREADY=1"));
}

}  // namespace
}  // namespace mavik
