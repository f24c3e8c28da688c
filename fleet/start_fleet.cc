/*
 * Reads the fleet entries from the configuration store and builds the member that claims windows.
 * ReadFleetSettings only records what it finds, faults included; StartFleet judges it and leaves
 * through FleetStop on the first fault. Without the fleet key nothing is built and the caller gets
 * null.
 */
#include "fleet/start_fleet.h"

#include <cstdint>

#include "platform/member_name.h"
#include "program/console.h"
#include "program/exit_path.h"
#include "program/store_access.h"
#include "support/configuration_keys.h"
#include "support/text.h"

namespace mavik {

namespace {

// Values count from 1, so the number of entries is also the index of the last one, which wins over
// earlier duplicates.
std::string LastValue(Program& program, const char* key) {
  const std::int32_t n = CountKey(program, key);
  if (n < 1) return std::string();
  return GetValue(program, key, n).str();
}

// Being noreturn, this lets StartFleet use address, policy and store after its checks without
// further branches.
[[noreturn]] void FleetStop(Program& program, const std::string& reason) {
  ScreenWriteLine(program, "Mavik: cannot join the fleet: " + reason, LineKind::kError);
  ExitProgram(program, kFleetExitCode);
}

}  // namespace

std::optional<FleetSettings> ReadFleetSettings(Program& program) {
  if (CountKey(program, kFleetKey) < 1) return std::nullopt;
  FleetSettings settings;
  settings.value = LastValue(program, kFleetKey);
  settings.address = ParseFleetAddress(settings.value, &settings.address_problem);
  settings.tls.ca = LastValue(program, kFleetCaKey);
  settings.tls.cert = LastValue(program, kFleetCertKey);
  settings.tls.key = LastValue(program, kFleetKeyKey);
  settings.policy_value = LastValue(program, kFleetUnreachableKey);
  const ShortString policy = LowerText(ShortString(settings.policy_value));
  // A missing or empty entry means skip. Another word leaves policy unset, and StartFleet quotes
  // policy_value in its message.
  if (policy.empty() || policy == "skip") {
    settings.policy = UnreachablePolicy::kSkip;
  } else if (policy == "run") {
    settings.policy = UnreachablePolicy::kRun;
  }
  return settings;
}

std::unique_ptr<FleetMember> StartFleet(Program& program) {
  const std::optional<FleetSettings> settings = ReadFleetSettings(program);
  if (!settings) return nullptr;
  if (!FleetBuilt()) FleetStop(program, kNoFleetText);
  if (!settings->address) FleetStop(program, settings->value + ": " + settings->address_problem);
  if (!settings->policy) {
    FleetStop(program, std::string(kFleetUnreachableKey) + "=" + settings->policy_value +
                           ": neither skip nor run");
  }
  auto fleet = std::make_unique<FleetMember>();
  fleet->owned_store = MakeEtcdGateway(*settings->address, settings->tls);
  if (fleet->owned_store == nullptr) FleetStop(program, kNoFleetText);
  // The claims go through this plain pointer; owned_store keeps the object alive for as long as
  // the member.
  fleet->store = fleet->owned_store.get();
  fleet->prefix = settings->address->prefix;
  fleet->name = MemberName();
  fleet->policy = *settings->policy;
  program.metrics->FleetJoined();
  return fleet;
}

}  // namespace mavik
