#ifndef MAVIK_FLEET_FLEET_ADDRESS_H_
#define MAVIK_FLEET_FLEET_ADDRESS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mavik {

/// Where a fleet keeps its claims: etcd's members and the prefix of the keys.
struct FleetAddress {
  bool tls = false;                    // etcds://
  std::vector<std::string> endpoints;  // "host:port", "[::1]:port"
  std::string prefix;                  // no slash at either end
};

/// Reads etcd://HOST:PORT[,HOST:PORT...]/PREFIX (etcds:// for TLS); none
/// with the reason in *problem when the text is not one.
std::optional<FleetAddress> ParseFleetAddress(std::string_view text, std::string* problem);

}  // namespace mavik

#endif  // MAVIK_FLEET_FLEET_ADDRESS_H_
