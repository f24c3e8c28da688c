// The metrics of a build without prometheus-cpp: none, said once.

#include <string>

#include "metrics/address.h"
#include "metrics/start_metrics.h"
#include "program/console.h"

namespace mavik {

bool MetricsBuilt() { return false; }

std::unique_ptr<MetricsSink> StartMetricsOn(Program& program, const PreparedRecords& /*prepared*/,
                                            std::unique_ptr<ServerSockets> /*sockets*/,
                                            std::unique_ptr<LocalZone> /*zone*/) {
  if (MetricsKeyValue(program)) {
    ScreenWriteLine(program, std::string("Warning: ") + kNoMetricsText, LineKind::kWarning);
  }
  return nullptr;
}

std::unique_ptr<MetricsSink> StartMetrics(Program& program, const PreparedRecords& prepared) {
  return StartMetricsOn(program, prepared, nullptr, nullptr);
}

}  // namespace mavik
