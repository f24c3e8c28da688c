// A build without libcurl or nlohmann-json: no fleet.
#include "fleet/etcd_gateway.h"

namespace mavik {

bool FleetBuilt() { return false; }

std::unique_ptr<FleetStore> MakeEtcdGateway(const FleetAddress& /*address*/,
                                            const FleetTls& /*tls*/) {
  return nullptr;
}

}  // namespace mavik
