#ifndef MAVIK_FLEET_WINDOW_CLAIM_H_
#define MAVIK_FLEET_WINDOW_CLAIM_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "fleet/fleet_store.h"
#include "program/program.h"
#include "support/short_string.h"

namespace mavik {

// Several waiters on one configuration share the work through one claim per
// window: the first to create the window's key in etcd runs it, the others
// run nothing for it.

/// A claim gives up after this, so that a pass stays short.
inline constexpr int kClaimBoundMs = 1000;
/// How long a claim's key outlives its window: longer than any skew between
/// the members' clocks, and long enough for mavik-config fleet to show it.
inline constexpr std::int64_t kLeaseMarginSeconds = 60;
/// The longest lease etcd grants.
inline constexpr std::int64_t kLongestLeaseSeconds = 9000000000;
/// After a claim found etcd unreachable, the claims of the next second say
/// so at once instead of waiting out the bound again.
inline constexpr std::int64_t kRetryAfterHundredths = 100;

/// What a member does with a window when etcd cannot answer.
enum class UnreachablePolicy {
  kSkip,  // runs nothing: never twice
  kRun,   // runs it anyway: never lost
};

/// A waiter's place in a fleet.
struct FleetMember {
  std::unique_ptr<FleetStore> owned_store;
  FleetStore* store = nullptr;
  std::string prefix;  // no slash at its end
  std::string name;    // what the key holds: who runs the window
  UnreachablePolicy policy = UnreachablePolicy::kSkip;
  struct Window {
    std::string start;
    bool runs_here = false;
  };
  std::map<std::string, Window> windows;  // each record's last, by identity
  bool up = true;
  std::string problem;  // why etcd did not answer last
  // The stamp (hundredths) from which a claim tries etcd again, and the
  // stamp of the failure: a clock set back tries again at once.
  std::int64_t retry_from = 0;
  std::int64_t failed_at = 0;
};

/// The key of a record's window: PREFIX/identity/first stamp of the window.
std::string ClaimKey(const FleetMember& fleet, const ShortString& identity,
                     const ShortString& window_start);
/// The lease of a claim made at stamp: what is left of its window, and the
/// margin.
std::int64_t LeaseSeconds(const ShortString& pattern, const ShortString& stamp);

/// For record k (identity) whose pattern (its text) matches stamp: on the first pass of
/// a window claims it and logs one line when it does not run here; true when
/// this member runs the pass.
bool RunsHere(Program& program, FleetMember& fleet, std::uint16_t k, const ShortString& identity,
              const ShortString& pattern, const ShortString& stamp);

/// The same for a waiter that may be in no fleet (fleet nullptr): then every
/// pass runs, as ever.
inline bool FleetRunsPass(Program& program, FleetMember* fleet, std::uint16_t k,
                          const ShortString& identity, const ShortString& pattern,
                          const ShortString& stamp) {
  return fleet == nullptr || RunsHere(program, *fleet, k, identity, pattern, stamp);
}

}  // namespace mavik

#endif  // MAVIK_FLEET_WINDOW_CLAIM_H_
