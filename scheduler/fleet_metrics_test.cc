// A fleet member's figures: its claims by result and their latency, whether
// etcd answers, and /healthz's reason while it does not.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fleet/fleet_store_fake.h"
#include "fleet/window_claim.h"
#include "metrics/waiter_metrics.h"
#include "platform/local_zone_fake.h"
#include "program/store_access.h"
#include "scheduler/metrics_records.h"
#include "scheduler/wait_records.h"
#include "support/text.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

TEST(FleetMetricsTest, ClaimsUpAndHealth) {
  TestProgram t;
  for (const auto& [key, value] :
       {std::pair{"logfile", ""}, std::pair{"wait", R"(??-???-????, ??:??:?? true)"}}) {
    AppendStoreText(t.program, UpperText(ShortString(key)));
    AppendStoreText(t.program, ShortString(value));
  }
  SchedulerState scheduler;
  FakeLocalZone zone;
  const MetricsRecords records(scheduler);
  WaiterMetrics metrics(t.program, records, zone, [] { return std::int64_t{0}; });
  t.program.metrics = &metrics;
  FakeFleetStore store;
  FleetMember fleet;
  fleet.store = &store;
  fleet.prefix = "p";
  fleet.name = "me";
  scheduler.fleet = &fleet;
  PrepareWaitRecords(t.program, scheduler);
  metrics.FleetJoined();

  const auto passes = [&](int n) {
    for (int i = 0; i < n; ++i) {
      ScanWaitRecords(t.program, scheduler);
      t.clock.AdvanceMs(100);
    }
  };
  const auto claims = [&](FleetClaim c) {
    return metrics.fleet().claims[static_cast<std::size_t>(c)].load();
  };
  // Starting at 03:04:05.06: windows 05 and 06 won, 07 held by another.
  store
      .keys[std::string("p/") + scheduler.records[0].identity.str() + "/ 5-JAN-2027, 03:04:07.00"] =
      "other";
  passes(25);
  EXPECT_EQ(claims(FleetClaim::kWon), 2u);
  EXPECT_EQ(claims(FleetClaim::kElsewhere), 1u);
  EXPECT_TRUE(metrics.fleet().up.load());
  EXPECT_EQ(metrics.HealthProblem(), "");
  // The fake answers in 2 ms: the 0.0025 s bucket and above.
  EXPECT_EQ(metrics.fleet().latency_counts[0].load(), 0u);
  EXPECT_EQ(metrics.fleet().latency_counts[1].load(), 3u);

  store.reachable = false;
  passes(10);
  EXPECT_EQ(claims(FleetClaim::kUnreachable), 1u);
  EXPECT_FALSE(metrics.fleet().up.load());
  EXPECT_EQ(metrics.HealthProblem(), "etcd unreachable: the fleet's windows are not claimed");
  EXPECT_EQ(metrics.records()[0]->missed_windows.load(), 1u);

  store.reachable = true;
  passes(10);
  EXPECT_TRUE(metrics.fleet().up.load());
  EXPECT_EQ(metrics.HealthProblem(), "");
  t.program.metrics = &NoMetrics();
}

}  // namespace
}  // namespace mavik
