// The metrics of a build without prometheus-cpp: none, said once.

#include <string>

#include "metrics/address.h"
#include "metrics/start_metrics.h"
#include "program/console.h"

namespace mavik {

bool MetricsBuilt() { return false; }
bool MetricsServeIpv6() { return false; }

std::unique_ptr<MetricsSink> StartMetrics(Program& program, const PreparedRecords& /*prepared*/) {
  if (MetricsKeyValue(program)) {
    ScreenWriteLine(program, std::string("Warning: ") + kNoMetricsText);
  }
  return nullptr;
}

}  // namespace mavik
