#ifndef MAVIK_FLEET_ETCD_GATEWAY_H_
#define MAVIK_FLEET_ETCD_GATEWAY_H_

#include <memory>
#include <string>

#include "fleet/fleet_address.h"
#include "fleet/fleet_store.h"

namespace mavik {

/// The PEM files of a TLS fleet (etcds://); empty names go without.
struct FleetTls {
  std::string ca;
  std::string cert;
  std::string key;
};

/// True when this build has etcd's client (libcurl and nlohmann-json).
bool FleetBuilt();

/// The store on etcd's v3 JSON gateway at address, trying its members in
/// turn and keeping the one that last answered; none in a build without it.
std::unique_ptr<FleetStore> MakeEtcdGateway(const FleetAddress& address, const FleetTls& tls);

/// What a build without the client says of a configuration with the key.
inline constexpr const char* kNoFleetText =
    "cannot join the fleet: this Mavik is built without etcd's client";

}  // namespace mavik

#endif  // MAVIK_FLEET_ETCD_GATEWAY_H_
