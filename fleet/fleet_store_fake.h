/*
 * Stands in for etcd with a map from key to value, so that several members in one test can compete
 * for the same keys. A test sets reachable and problem to play an outage and reads claims to see
 * what was asked.
 */
#ifndef MAVIK_FLEET_FLEET_STORE_FAKE_H_
#define MAVIK_FLEET_FLEET_STORE_FAKE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fleet/fleet_store.h"

namespace mavik {

/// A fleet's store in memory, shared by the members of a test: keys never
/// expire, and reachable decides whether it answers at all.
class FakeFleetStore final : public FleetStore {
 public:
  struct Claim {
    std::string key;
    std::string value;
    std::int64_t ttl_seconds;
    int bound_ms;
  };
  std::vector<Claim> claims;  // every CreateIfAbsent asked
  std::map<std::string, std::string> keys;
  bool reachable = true;
  std::string problem = "127.0.0.1:2379: Connection refused";

  ClaimAnswer CreateIfAbsent(const std::string& key, const std::string& value,
                             std::int64_t ttl_seconds, int bound_ms) override {
    // Recorded before the reachable check, so attempts made during an outage are counted too.
    claims.push_back({key, value, ttl_seconds, bound_ms});
    ClaimAnswer answer;
    answer.seconds = 0.002;
    if (!reachable) {
      answer.kind = ClaimAnswer::kUnreachable;
      answer.problem = problem;
    } else if (const auto held = keys.find(key); held != keys.end()) {
      // The first value stays: a later claim never overwrites it and learns the holder, even when
      // both values are equal.
      answer.kind = ClaimAnswer::kTaken;
      answer.holder = held->second;
    } else {
      keys[key] = value;
      answer.kind = ClaimAnswer::kCreated;
    }
    return answer;
  }
  bool List(const std::string& prefix, std::vector<StoredClaim>* out, std::string* why,
            int /*bound_ms*/) override {
    if (!reachable) {
      *why = problem;
      return false;
    }
    out->clear();
    // The map iterates in key order, which gives List the order its interface promises.
    for (const auto& [key, value] : keys) {
      if (key.compare(0, prefix.size(), prefix) == 0) out->push_back({key, value});
    }
    return true;
  }
};

}  // namespace mavik

#endif  // MAVIK_FLEET_FLEET_STORE_FAKE_H_
