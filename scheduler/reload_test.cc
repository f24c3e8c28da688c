#include "scheduler/reload.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/startup.h"
#include "platform/config_watch_fake.h"
#include "platform/program_runner_fake.h"
#include "program/store_access.h"
#include "scheduler/wait_records.h"
#include "store/block_list.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

using Texts = std::vector<std::string_view>;
using Counts = std::vector<std::int32_t>;

TEST(KeptRunCountsTest, UnchangedTextsKeepTheirCountsAndTheRestStartAtZero) {
  struct Case {
    const char* what;
    Texts old_texts;
    Counts old_counts;
    Texts new_texts;
    Counts expected;
  };
  const Case cases[] = {
      {"same records", {"a", "b"}, {3, 4}, {"a", "b"}, {3, 4}},
      {"one changed, one added", {"a", "b"}, {3, 4}, {"a", "b2", "c"}, {3, 0, 0}},
      {"moved to another place", {"a", "b"}, {3, 4}, {"b", "a"}, {4, 3}},
      {"one removed", {"a", "b", "c"}, {3, 4, 5}, {"a", "c"}, {3, 5}},
      {"equal texts paired in order", {"a", "a"}, {3, 4}, {"a", "a", "a"}, {3, 4, 0}},
      {"a blank more is another text", {"a b"}, {3}, {"a  b"}, {0}},
      {"none before", {}, {}, {"a"}, {0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeptRunCounts(c.old_texts, c.old_counts, c.new_texts), c.expected) << c.what;
  }
}

constexpr const char* kMain = "/opt/mavik/mavik.cfg";
constexpr const char* kRecord = "wait=01-JAN-1990, 00:00:00 old";

// A running configuration on fakes: its log is standard output (the report),
// record 1 has run 7 times.
struct Running {
  Running() {
    t.platform.config_watch = &watch;
    t.read_files.files[kMain] =
        std::string("logfile=\nbye.echo=old bye\nload=extra.cf\n") + kRecord + "\n";
    t.read_files.files["extra.cf"] = "";
    ConfigStartup(t.program);
    PrepareWaitRecords(t.program, scheduler);
    StartReloads(t.program);
    const std::int32_t seven = 7;
    std::memcpy(Get(scheduler.run_counters, 1), &seven, sizeof seven);
    t.terminal.report.clear();
  }

  std::int32_t CountOf(std::int32_t k) {
    std::int32_t count = -1;
    if (const std::uint8_t* counter = Get(scheduler.run_counters, k)) {
      std::memcpy(&count, counter, sizeof count);
    }
    return count;
  }
  int Reloads() const {
    int n = 0;
    for (std::size_t at = 0;
         (at = t.terminal.report.find("< reload mavik.cfg", at)) != std::string::npos; ++at) {
      ++n;
    }
    return n;
  }

  TestProgram t;
  SchedulerState scheduler;
  FakeConfigWatch watch;
};

class ReloadTest : public ::testing::Test {
 protected:
  Running r;
  TestProgram& t = r.t;
  SchedulerState& scheduler = r.scheduler;
  FakeConfigWatch& watch = r.watch;
  int Reloads() const { return r.Reloads(); }
  std::int32_t CountOf(std::int32_t k) { return r.CountOf(k); }
};

TEST_F(ReloadTest, ReadWholeItReplacesTheRecordsAndKeepsUnchangedCounts) {
  t.read_files.files[kMain] =
      std::string("logfile=\nwait=01-JAN-1991, 00:00:00 new\n") + kRecord + "\necho again\n";
  Reload(t.program, scheduler);
  EXPECT_EQ(CountKey(t.program, "wait"), 2);
  EXPECT_EQ(CountOf(1), 0);
  EXPECT_EQ(CountOf(2), 7);
  EXPECT_EQ(scheduler.records.size(), 2u);
  EXPECT_EQ(Reloads(), 1);
  EXPECT_EQ(t.terminal.screen.find("again"), std::string::npos);
}

// A record that names other keys is expanded once a load: after a reload
// it is the new values' text that is matched and run, though its own entry
// reads as before.
TEST_F(ReloadTest, AReloadExpandsTheRecordsAnew) {
  const std::string record = "wait=%when% %what%\n";
  t.read_files.files[kMain] = "logfile=\nwhen=01-JAN-1990, 00:00:00\nwhat=old\n" + record;
  Reload(t.program, scheduler);
  ScanWaitRecords(t.program, scheduler);
  EXPECT_TRUE(t.runner.started.empty());
  t.read_files.files[kMain] = "logfile=\nwhen=??-???-????, ??:??:??\nwhat=new\n" + record;
  Reload(t.program, scheduler);
  ScanWaitRecords(t.program, scheduler);
  ASSERT_EQ(t.runner.started.size(), 1u);
  EXPECT_EQ(t.runner.started[0].text, "new ");
}

// Whatever goes wrong, the running configuration stays as it was, and the
// heap holds no part of the one that was refused.
TEST_F(ReloadTest, AFailureRefusesTheWholeReload) {
  struct Case {
    const char* what;
    void (*spoil)(TestProgram&);
    const char* screen;
    const char* logged;
  };
  const Case cases[] = {
      {"a damaged compiled file",
       [](TestProgram& p) { p.read_files.files["extra.cf"] = std::string("\x03\x00\x05", 3); },
       "Reload refused: extra.cf: damaged, ends inside a record.", "! reload damaged"},
      {"the main file gone", [](TestProgram& p) { p.read_files.files.erase(kMain); },
       "Reload refused: /opt/mavik/mavik.cfg: cannot be opened: ", "! reload missing"},
      {"a read error", [](TestProgram& p) { p.read_files.read_error = EIO; },
       "Reload refused: /opt/mavik/mavik.cfg: read error: ", "! reload read"},
      {"the heap too short",
       [](TestProgram& p) {
         std::string big = std::string("logfile=\n") + kRecord + "\n";
         for (int i = 0; i < 1000; ++i) big += "x=" + std::string(40, 'x') + "\n";
         p.read_files.files[kMain] = big;
       },
       "Reload refused: /opt/mavik/mavik.cfg: out of memory", "! reload memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Running fixture_like;  // a fresh program for every case
    TestProgram& p = fixture_like.t;
    const std::size_t free_before = p.heap.TotalFree();
    const std::int32_t entries_before = Count(p.program.store);
    c.spoil(p);
    Reload(p.program, fixture_like.scheduler);
    p.read_files.read_error = 0;
    EXPECT_NE(p.terminal.screen.find(c.screen), std::string::npos) << p.terminal.screen;
    EXPECT_NE(p.terminal.report.find(c.logged), std::string::npos);
    EXPECT_EQ(fixture_like.Reloads(), 0);
    EXPECT_EQ(Count(p.program.store), entries_before);
    EXPECT_EQ(GetValue(p.program, "wait", 1), ShortString(kRecord + 5));
    EXPECT_EQ(fixture_like.CountOf(1), 7);
    EXPECT_EQ(p.heap.TotalFree(), free_before);
  }
}

// A stop that came while the reload read ends the program with the
// configuration that was running.
TEST_F(ReloadTest, AStopDuringTheReadEndsWithTheRunningConfiguration) {
  t.read_files.files[kMain] = std::string("logfile=\nbye.echo=new bye\n") + kRecord + "\n";
  t.end.stop_requested = true;
  EXPECT_EQ(ExitCodeOf([&] { Reload(t.program, scheduler); }), 255);
  EXPECT_NE(t.terminal.screen.find("old bye"), std::string::npos);
  EXPECT_EQ(t.terminal.screen.find("new bye"), std::string::npos);
  EXPECT_EQ(Reloads(), 0);
}

// watch!: the files are watched; a change is taken once ten passes have gone
// by without another, so changes close together make one reload.
TEST_F(ReloadTest, WatchedChangesSettleIntoOneReload) {
  EXPECT_EQ(watch.watches, 0);
  t.read_files.files[kMain] = std::string("logfile=\nwatch!=\ninclude=inc.cfg\n") + kRecord + "\n";
  t.end.reload_requests = 1;
  ReloadStep(t.program, scheduler);
  ASSERT_EQ(watch.watches, 1);
  EXPECT_EQ(watch.watched, (std::vector<std::string>{"/opt/mavik/mavik.cf", kMain, "inc.cfg"}));
  EXPECT_EQ(Reloads(), 1);

  watch.changes = 1;
  ReloadStep(t.program, scheduler);
  for (int pass = 0; pass < 5; ++pass) ReloadStep(t.program, scheduler);
  watch.changes = 1;  // another, half a second later
  ReloadStep(t.program, scheduler);
  for (int pass = 0; pass < 10; ++pass) ReloadStep(t.program, scheduler);
  EXPECT_EQ(Reloads(), 1);
  EXPECT_TRUE(ReloadPending(t.program));
  ReloadStep(t.program, scheduler);
  EXPECT_EQ(Reloads(), 2);
  EXPECT_FALSE(ReloadPending(t.program));

  // Without watch! in the new configuration the watch ends.
  t.read_files.files[kMain] = std::string("logfile=\n") + kRecord + "\n";
  t.end.reload_requests = 1;
  ReloadStep(t.program, scheduler);
  EXPECT_EQ(watch.stops, 1);
  watch.changes = 1;
  for (int pass = 0; pass < 20; ++pass) ReloadStep(t.program, scheduler);
  EXPECT_EQ(Reloads(), 3);
}

// watch!: a file changed after start-up read it (here by its start-up
// command) and before the watch was set reloads once the change has settled,
// with no change after; a file left as read does not.
TEST(ReloadWatchStartTest, AChangeBetweenTheReadAndTheWatchReloads) {
  constexpr const char* kNew = "wait=01-JAN-1991, 00:00:00 new";
  for (const bool change : {false, true}) {
    SCOPED_TRACE(change ? "changed while the command ran" : "left as read");
    TestProgram t;
    SchedulerState scheduler;
    FakeConfigWatch watch;
    t.platform.config_watch = &watch;
    const std::string head = "logfile=\nwatch!=\ncommand=edit it\n";
    t.read_files.files[kMain] = head + kRecord + "\n";
    t.runner.on_run = [&](const FakeProgramRunner::Started&) {
      if (change) {
        t.read_files.files[kMain] = head + kNew + "\n";
        watch.versions[kMain] = 1;
      }
      return RunResult{};
    };
    ConfigStartup(t.program);
    ASSERT_EQ(t.runner.started.size(), 1u);
    PrepareWaitRecords(t.program, scheduler);
    StartReloads(t.program);
    for (int pass = 0; pass < 30; ++pass) ReloadStep(t.program, scheduler);
    const bool reloaded = t.terminal.report.find("< reload mavik.cfg") != std::string::npos;
    EXPECT_EQ(reloaded, change) << t.terminal.report;
    EXPECT_EQ(GetValue(t.program, "wait", 1), ShortString((change ? kNew : kRecord) + 5));
    EXPECT_EQ(t.runner.started.size(), 1u);  // a reload runs no command
  }
}

// After a reload the watch starts from what that read saw too: an include
// the new configuration brings in, changed once it was opened, reloads again.
TEST_F(ReloadTest, AChangeToANewIncludeAfterItsReadReloadsAgain) {
  t.read_files.files[kMain] = std::string("logfile=\nwatch!=\ninclude=inc.cfg\n") + kRecord + "\n";
  t.read_files.files["inc.cfg"] = "";
  bool changed = false;
  t.read_files.on_read = [&] {
    if (changed || t.read_files.opened.back() != "inc.cfg") return;
    t.read_files.files["inc.cfg"] = "wait=01-JAN-1991, 00:00:00 included\n";
    watch.versions["inc.cfg"] = 1;
    changed = true;
  };
  t.end.reload_requests = 1;
  ReloadStep(t.program, scheduler);
  ASSERT_TRUE(changed);
  EXPECT_EQ(CountKey(t.program, "wait"), 1);
  for (int pass = 0; pass < 30; ++pass) ReloadStep(t.program, scheduler);
  EXPECT_EQ(Reloads(), 2);
  EXPECT_EQ(CountKey(t.program, "wait"), 2);
}

// A watch that cannot be set up is said once; the waiter goes on.
TEST_F(ReloadTest, AWatchThatFailsIsToldOnce) {
  watch.watch_error = ENOSPC;
  t.read_files.files[kMain] = std::string("logfile=\nwatch!=\n") + kRecord + "\n";
  for (int reload = 0; reload < 2; ++reload) {
    t.end.reload_requests = 1;
    ReloadStep(t.program, scheduler);
  }
  EXPECT_EQ(Reloads(), 2);
  const std::string told = "Cannot watch the configuration files: ";
  const std::size_t first = t.terminal.screen.find(told);
  ASSERT_NE(first, std::string::npos) << t.terminal.screen;
  EXPECT_EQ(t.terminal.screen.find(told, first + 1), std::string::npos);
}

}  // namespace
}  // namespace mavik
