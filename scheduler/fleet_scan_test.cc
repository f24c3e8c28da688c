// Waiters on one configuration, sharing a fake fleet store, whose clocks
// differ a little: every window runs at exactly one of them, and together
// they run the windows a lone waiter runs.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "fleet/fleet_store_fake.h"
#include "fleet/window_claim.h"
#include "patterns/civil_moment.h"
#include "patterns/next_window.h"
#include "program/store_access.h"
#include "scheduler/wait_records.h"
#include "support/text.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

struct Member {
  TestProgram t;
  SchedulerState scheduler;
  FleetMember fleet;
};

void Add(Program& program, const char* key, const char* value) {
  AppendStoreText(program, UpperText(ShortString(key)));
  AppendStoreText(program, ShortString(value));
}

TEST(FleetScanTest, EachWindowRunsAtOneMemberAndNoneIsLost) {
  FakeFleetStore store;
  const int skews_ms[] = {-300, 0, 300};
  std::vector<std::unique_ptr<Member>> members;
  // (record, window) -> the members that ran a pass of it
  std::map<std::pair<std::string, std::string>, std::set<int>> ran;
  for (int m = 0; m < 3; ++m) {
    auto member = std::make_unique<Member>();
    Add(member->t.program, "wait", R"(??-???-????, ??:??:?? one)");
    Add(member->t.program, "wait", R"(??-???-????, ??:??:?0 ten)");
    member->fleet.store = &store;
    member->fleet.prefix = "p";
    member->fleet.name = "node-" + std::to_string(m);
    member->scheduler.fleet = &member->fleet;
    member->t.clock.Set(2027, 1, 5, 3, 4, 0, 0);
    member->t.clock.AdvanceMs(1000 + skews_ms[m]);
    Member* self = member.get();
    member->t.runner.on_run = [self, m, &ran](const FakeProgramRunner::Started& started) {
      const bool one = started.text.find("one") != std::string::npos;
      const ShortString stamp = NowStamp(self->t.program);
      const auto window = WindowAt(
          ShortString(one ? R"(??-???-????, ??:??:??)" : R"(??-???-????, ??:??:?0)"), stamp);
      EXPECT_TRUE(window.has_value()) << stamp.str();
      if (window) ran[{one ? "one" : "ten", StampOf(window->first).str()}].insert(m);
      return RunResult{0, 0};
    };
    PrepareWaitRecords(member->t.program, member->scheduler);
    members.push_back(std::move(member));
  }
  // 35 s of passes 100 ms apart, the members in turn.
  for (int pass = 0; pass < 350; ++pass) {
    for (auto& member : members) {
      ScanWaitRecords(member->t.program, member->scheduler);
      member->t.clock.AdvanceMs(100);
    }
  }
  std::set<std::string> ones;
  std::set<std::string> tens;
  for (const auto& [window, who] : ran) {
    EXPECT_EQ(who.size(), 1u) << window.first << " at " << window.second;
    (window.first == "one" ? ones : tens).insert(window.second);
  }
  // Every second from the earliest clock's first, 03:04:00.70, to the latest
  // clock's last, 03:04:36.20, and every tenth of them.
  std::set<std::string> every_second;
  std::set<std::string> every_tenth;
  for (int s = 0; s <= 36; ++s) {
    const std::string stamp = StampOf(CivilMoment{2027, 1, 5, 3, 4, s, 0}).str();
    every_second.insert(stamp);
    if (s % 10 == 0) every_tenth.insert(stamp);
  }
  EXPECT_EQ(ones, every_second);
  EXPECT_EQ(tens, every_tenth);
}

// A cron record's window is its minute: of two members, one runs it.
TEST(FleetScanTest, ACronRecordsMinuteRunsAtOneMember) {
  FakeFleetStore store;
  Member members[2];
  int runs = 0;
  for (int m = 0; m < 2; ++m) {
    Member& member = members[m];
    Add(member.t.program, "cron", "* * * * * true");
    member.fleet.store = &store;
    member.fleet.prefix = "p";
    member.fleet.name = "node-" + std::to_string(m);
    member.scheduler.fleet = &member.fleet;
    member.t.runner.on_run = [&runs](const FakeProgramRunner::Started&) {
      ++runs;
      return RunResult{0, 0};
    };
    PrepareWaitRecords(member.t.program, member.scheduler);
  }
  // 03:04:05.06 to 03:06:05: the rest of one minute and two whole ones.
  for (int pass = 0; pass < 1200; ++pass) {
    for (Member& member : members) {
      ScanWaitRecords(member.t.program, member.scheduler);
      member.t.clock.AdvanceMs(100);
    }
  }
  EXPECT_EQ(runs, 3);
  ASSERT_EQ(store.keys.size(), 3u);
  EXPECT_EQ(store.keys.begin()->first.substr(store.keys.begin()->first.rfind('/') + 1),
            " 5-JAN-2027, 03:04:00.00");
}

// The built-in actions act on the member itself: every member carries out a
// shutdown, whoever holds the window, and nothing is claimed for it.
TEST(FleetScanTest, BuiltInActionsAreNotClaimed) {
  FakeFleetStore store;
  Member member;
  Add(member.t.program, "wait", R"(??-???-????, ??:??:?? *SHUTDOWN)");
  Add(member.t.program, "wait", R"(??-???-????, ??:??:?? *write_list)");
  member.fleet.store = &store;
  member.fleet.prefix = "p";
  member.scheduler.fleet = &member.fleet;
  PrepareWaitRecords(member.t.program, member.scheduler);
  ScanWaitRecords(member.t.program, member.scheduler);
  EXPECT_TRUE(member.scheduler.exit_flag);
  EXPECT_NE(member.t.terminal.report.find("WRITELST event"), std::string::npos);
  EXPECT_TRUE(store.claims.empty());
}

}  // namespace
}  // namespace mavik
