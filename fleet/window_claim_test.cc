#include "fleet/window_claim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fleet/fleet_store_fake.h"
#include "program/store_access.h"
#include "support/text.h"
#include "tests/test_program.h"
#include "tests/test_texts.h"

namespace mavik {
namespace {

// Patterns holding "??-" are raw strings, so that no compiler warns of trigraphs.
using Strings = std::vector<std::string>;

struct Told {
  std::vector<FleetClaim> claims;
  std::vector<bool> ran;
  std::vector<bool> reachable;
};

class ToldSink final : public MetricsSink {
 public:
  explicit ToldSink(Told& told) : told_(told) {}
  void FleetClaimed(std::uint16_t /*k*/, FleetClaim claim, bool ran, double /*s*/) override {
    told_.claims.push_back(claim);
    told_.ran.push_back(ran);
  }
  void FleetReachable(bool up, std::string_view /*problem*/) override {
    told_.reachable.push_back(up);
  }

 private:
  Told& told_;
};

// One member on a fake store, logging to standard output so that its log
// lines show in the report.
class WindowClaimTest : public ::testing::Test {
 protected:
  WindowClaimTest() {
    AppendStoreText(t.program, UpperText(ShortString("logfile")));
    AppendStoreText(t.program, ShortString(""));
    t.program.metrics = &sink;
    member.store = &store;
    member.prefix = "mavik/nightly";
    member.name = "node-1 4242";
  }

  // Record 1's claim for the stamp the fake clock shows after ms more.
  bool Pass(const char* pattern, std::int64_t ms = 0) {
    t.clock.AdvanceMs(ms);
    return RunsHere(t.program, member, 1, ShortString("0123456789ab"), ShortString(pattern),
                    NowStamp(t.program));
  }
  Strings Lines() const { return ReportLines(t.terminal.report); }

  TestProgram t;
  Told told;
  ToldSink sink{told};
  FakeFleetStore store;
  FleetMember member;
};

constexpr const char* kEverySecond = R"(??-???-????, ??:??:??)";
constexpr const char* kEveryTenSeconds = R"(??-???-????, ??:??:?0)";

TEST_F(WindowClaimTest, DecisionByWhatTheStoreSaysAndThePolicy) {
  const struct {
    const char* name;
    bool reachable;
    bool held_by_another;
    UnreachablePolicy policy;
    bool runs;
    Strings lines;
    FleetClaim claim;
  } cases[] = {
      {"won", true, false, UnreachablePolicy::kSkip, true, {}, FleetClaim::kWon},
      {"elsewhere",
       true,
       true,
       UnreachablePolicy::kSkip,
       false,
       {"LOG : (001) elsewhere :"},
       FleetClaim::kElsewhere},
      {"elsewhere, run policy",
       true,
       true,
       UnreachablePolicy::kRun,
       false,
       {"LOG : (001) elsewhere :"},
       FleetClaim::kElsewhere},
      {"unreachable, skip",
       false,
       false,
       UnreachablePolicy::kSkip,
       false,
       {"Fleet: etcd unreachable (127.0.0.1:2379: Connection refused), windows skipped",
        "LOG ! (001) etcd: skip"},
       FleetClaim::kUnreachable},
      {"unreachable, run",
       false,
       false,
       UnreachablePolicy::kRun,
       true,
       {"Fleet: etcd unreachable (127.0.0.1:2379: Connection refused), windows run anyway",
        "LOG ! (001) etcd: run"},
       FleetClaim::kUnreachable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store.keys.clear();
    store.reachable = c.reachable;
    member.windows.clear();
    member.up = true;
    member.policy = c.policy;
    told = Told();
    t.terminal.report.clear();
    if (c.held_by_another) {
      store.keys["mavik/nightly/0123456789ab/ 5-JAN-2027, 03:04:05.00"] = "node-2 17";
    }
    EXPECT_EQ(Pass(kEverySecond), c.runs);
    EXPECT_EQ(Lines(), c.lines);
    ASSERT_EQ(told.claims.size(), 1u);
    EXPECT_EQ(told.claims[0], c.claim);
    EXPECT_EQ(told.ran[0], c.runs);
    // The rest of the window goes the same way, without a word or a claim.
    const std::size_t claims = store.claims.size();
    EXPECT_EQ(Pass(kEverySecond, 300), c.runs);
    EXPECT_EQ(Pass(kEverySecond, 300), c.runs);
    EXPECT_EQ(store.claims.size(), claims);
    EXPECT_EQ(Lines(), c.lines);
    t.clock.Set(2027, 1, 5, 3, 4, 5, 6);
  }
}

// However late in its window a pass falls, the key names the window's first
// stamp; the lease lasts what is left of the window and the margin.
TEST_F(WindowClaimTest, KeyNamesTheWindowsFirstStamp) {
  t.clock.Set(2027, 1, 5, 3, 4, 10, 87);
  EXPECT_TRUE(Pass(kEverySecond));
  ASSERT_EQ(store.claims.size(), 1u);
  EXPECT_EQ(store.claims[0].key, "mavik/nightly/0123456789ab/ 5-JAN-2027, 03:04:10.00");
  EXPECT_EQ(store.claims[0].ttl_seconds, 1 + kLeaseMarginSeconds);
  EXPECT_EQ(store.claims[0].value, "node-1 4242");
  EXPECT_EQ(store.claims[0].bound_ms, kClaimBoundMs);

  FleetMember other;
  other.store = &store;
  other.prefix = member.prefix;
  other.name = "node-2 17";
  TestProgram late;
  late.clock.Set(2027, 1, 5, 3, 4, 10, 99);
  EXPECT_FALSE(RunsHere(late.program, other, 1, ShortString("0123456789ab"),
                        ShortString(kEverySecond), NowStamp(late.program)));
  ASSERT_EQ(store.claims.size(), 2u);
  EXPECT_EQ(store.claims[1].key, store.claims[0].key);

  EXPECT_EQ(LeaseSeconds(ShortString(kEveryTenSeconds), ShortString(" 5-JAN-2027, 03:04:10.00")),
            1 + kLeaseMarginSeconds);
  EXPECT_EQ(
      LeaseSeconds(ShortString(R"(??-???-????, ??:0)"), ShortString(" 5-JAN-2027, 03:04:00.50")),
      10 * 60 - 4 * 60 + kLeaseMarginSeconds);
  // "?" gives the day's blank: days 1 to 9, which end 4 days, 20:55:59.50 on.
  EXPECT_EQ(LeaseSeconds(ShortString("?"), ShortString(" 5-JAN-2027, 03:04:00.50")),
            4 * 86400 + 75360 + kLeaseMarginSeconds);
  EXPECT_EQ(LeaseSeconds(ShortString(""), ShortString(" 5-JAN-2027, 03:04:00.50")),
            kLongestLeaseSeconds);
}

TEST_F(WindowClaimTest, EveryWindowIsClaimedOnceAndTheNextOneAgain) {
  int runs = 0;
  for (int pass = 0; pass < 35; ++pass) runs += Pass(kEverySecond, 100) ? 1 : 0;
  EXPECT_EQ(runs, 35);
  Strings keys;
  for (const FakeFleetStore::Claim& c : store.claims) keys.push_back(c.key.substr(27));
  EXPECT_EQ(keys, (Strings{" 5-JAN-2027, 03:04:05.00", " 5-JAN-2027, 03:04:06.00",
                           " 5-JAN-2027, 03:04:07.00", " 5-JAN-2027, 03:04:08.00"}));
}

// While etcd does not answer, the claims of the next second fail at once
// rather than each waiting out the bound; once it answers, the next window
// is claimed, and each change is said once.
TEST_F(WindowClaimTest, UnreachableThenBackAgain) {
  store.reachable = false;
  EXPECT_FALSE(Pass(kEverySecond));
  EXPECT_EQ(store.claims.size(), 1u);
  EXPECT_FALSE(RunsHere(t.program, member, 2, ShortString("other"), ShortString(kEverySecond),
                        NowStamp(t.program)));
  EXPECT_EQ(store.claims.size(), 1u);
  EXPECT_FALSE(Pass(kEverySecond, 1000));
  EXPECT_EQ(store.claims.size(), 2u);
  store.reachable = true;
  EXPECT_FALSE(Pass(kEverySecond, 500));  // the same window: still skipped
  EXPECT_TRUE(Pass(kEverySecond, 500));
  EXPECT_EQ(store.claims.size(), 3u);
  EXPECT_EQ(
      Lines(),
      (Strings{"Fleet: etcd unreachable (127.0.0.1:2379: Connection refused), windows skipped",
               "LOG ! (001) etcd: skip", "LOG ! (002) etcd: skip", "LOG ! (001) etcd: skip",
               "Fleet: etcd answers again"}));
  EXPECT_EQ(told.reachable, (std::vector<bool>{false, true}));
  EXPECT_EQ(told.claims,
            (std::vector<FleetClaim>{FleetClaim::kUnreachable, FleetClaim::kUnreachable,
                                     FleetClaim::kUnreachable, FleetClaim::kWon}));
}

// Without a fleet every pass runs, and nothing is asked.
TEST_F(WindowClaimTest, NoFleetRunsEveryPass) {
  EXPECT_TRUE(FleetRunsPass(t.program, nullptr, 1, ShortString("x"), ShortString(kEverySecond),
                            NowStamp(t.program)));
  EXPECT_TRUE(t.terminal.report.empty());
}

}  // namespace
}  // namespace mavik
