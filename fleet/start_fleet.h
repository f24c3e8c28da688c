#ifndef MAVIK_FLEET_START_FLEET_H_
#define MAVIK_FLEET_START_FLEET_H_

#include <memory>
#include <optional>
#include <string>

#include "fleet/etcd_gateway.h"
#include "fleet/fleet_address.h"
#include "fleet/window_claim.h"
#include "program/program.h"

namespace mavik {

/// The fleet keys of a configuration, as the last entry of each gives them.
struct FleetSettings {
  std::string value;  // the fleet key's, as written
  std::optional<FleetAddress> address;
  std::string address_problem;
  FleetTls tls;
  std::optional<UnreachablePolicy> policy;  // none: a value that is neither
  std::string policy_value;
};

/// None without the fleet key.
std::optional<FleetSettings> ReadFleetSettings(Program& program);

/// At the end of start-up, with a fleet key: the member this waiter is, on
/// etcd. A key that cannot be used (a malformed address or policy, a build
/// without the client) stops the program (exit code kFleetExitCode) with a
/// line on the screen channel, since a waiter that ran every window would
/// run each one twice. Without the key: none, and nothing else.
std::unique_ptr<FleetMember> StartFleet(Program& program);

inline constexpr int kFleetExitCode = 69;

}  // namespace mavik

#endif  // MAVIK_FLEET_START_FLEET_H_
