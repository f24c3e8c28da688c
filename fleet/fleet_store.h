#ifndef MAVIK_FLEET_FLEET_STORE_H_
#define MAVIK_FLEET_FLEET_STORE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace mavik {

/// What a claim came to.
struct ClaimAnswer {
  enum Kind { kCreated, kTaken, kUnreachable } kind = kUnreachable;
  std::string holder;   // kTaken: the value the key holds
  std::string problem;  // kUnreachable: why, in the client's words
  double seconds = 0;   // how long the claim took
};

struct StoredClaim {
  std::string key;
  std::string value;
};

/// The store a fleet's claims live in (etcd; a fake in the tests). Both
/// calls give up after bound_ms, so that a pass stays short whatever the
/// cluster does.
class FleetStore {
 public:
  virtual ~FleetStore() = default;
  /// Creates key holding value, under a lease of ttl_seconds, only if no
  /// such key exists: one transaction.
  virtual ClaimAnswer CreateIfAbsent(const std::string& key, const std::string& value,
                                     std::int64_t ttl_seconds, int bound_ms) = 0;
  /// Every key under prefix with its value, in key order; false with the
  /// reason in *problem when the store cannot answer.
  virtual bool List(const std::string& prefix, std::vector<StoredClaim>* claims,
                    std::string* problem, int bound_ms) = 0;
};

}  // namespace mavik

#endif  // MAVIK_FLEET_FLEET_STORE_H_
