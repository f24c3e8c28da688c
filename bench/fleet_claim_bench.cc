// Claims on a real etcd cluster (bench/fleet_claims.sh starts one on
// loopback and names it in MAVIK_BENCH_ETCD as the fleet key writes its
// members): a claim that creates its key (won) and one that finds it taken
// (elsewhere), each a lease grant and a transaction, as the waiter makes them.
// Prints p50 and p99 beside Google Benchmark's mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "fleet/etcd_gateway.h"
#include "fleet/fleet_address.h"
#include "fleet/window_claim.h"

namespace mavik {
namespace {

std::unique_ptr<FleetStore> Store() {
  const char* endpoints = std::getenv("MAVIK_BENCH_ETCD");
  if (endpoints == nullptr) return nullptr;
  std::string problem;
  const std::optional<FleetAddress> address =
      ParseFleetAddress(std::string("etcd://") + endpoints + "/mavik-bench", &problem);
  if (!address) return nullptr;
  return MakeEtcdGateway(*address, FleetTls{});
}

void Percentiles(benchmark::State& state, std::vector<double>& seconds) {
  if (seconds.empty()) return;
  std::sort(seconds.begin(), seconds.end());
  state.counters["p50_ms"] = seconds[seconds.size() / 2] * 1000;
  state.counters["p99_ms"] = seconds[seconds.size() * 99 / 100] * 1000;
}

void BM_ClaimWon(benchmark::State& state) {
  const std::unique_ptr<FleetStore> store = Store();
  if (store == nullptr) {
    state.SkipWithError("MAVIK_BENCH_ETCD names no cluster (see bench/fleet_claims.sh)");
    return;
  }
  const std::string run =
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  std::vector<double> seconds;
  std::int64_t n = 0;
  for (auto _ : state) {
    const ClaimAnswer a = store->CreateIfAbsent(
        "mavik-bench/won/" + run + "/" + std::to_string(n++), "bench", 61, kClaimBoundMs);
    if (a.kind != ClaimAnswer::kCreated) state.SkipWithError(a.problem.c_str());
    seconds.push_back(a.seconds);
  }
  Percentiles(state, seconds);
}
BENCHMARK(BM_ClaimWon)->Iterations(2000)->Unit(benchmark::kMillisecond);

void BM_ClaimElsewhere(benchmark::State& state) {
  const std::unique_ptr<FleetStore> store = Store();
  if (store == nullptr) {
    state.SkipWithError("MAVIK_BENCH_ETCD names no cluster (see bench/fleet_claims.sh)");
    return;
  }
  const std::string key =
      "mavik-bench/elsewhere/" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  store->CreateIfAbsent(key, "another member", 61, kClaimBoundMs);
  std::vector<double> seconds;
  for (auto _ : state) {
    const ClaimAnswer a = store->CreateIfAbsent(key, "bench", 61, kClaimBoundMs);
    if (a.kind != ClaimAnswer::kTaken) state.SkipWithError(a.problem.c_str());
    seconds.push_back(a.seconds);
  }
  Percentiles(state, seconds);
}
BENCHMARK(BM_ClaimElsewhere)->Iterations(2000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mavik

BENCHMARK_MAIN();
