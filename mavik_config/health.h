#ifndef MAVIK_MAVIK_CONFIG_HEALTH_H_
#define MAVIK_MAVIK_CONFIG_HEALTH_H_

#include <functional>
#include <optional>
#include <string>

#include "metrics/address.h"

namespace mavik {

/// Where a health check reaches a waiter serving metrics on address: the
/// address itself, or the loopback of its family for every interface.
struct HealthTarget {
  std::string host;
  int port = 0;
};
HealthTarget HealthTargetOf(const MetricsAddress& address);

/// The verdict of one health check: the exit code (0 healthy, 1 not) and the
/// line that says why.
struct HealthVerdict {
  int code = 1;
  std::string line;
};

/// Asks a target's /healthz: the status code, or -errno when none came.
using HealthAsk = std::function<int(const HealthTarget&)>;

/// metrics_value is the setup's metrics entry as written (none without one:
/// nothing to ask, and healthy); ask is asked only where there is an address.
HealthVerdict JudgeHealth(const std::optional<std::string>& metrics_value, const HealthAsk& ask);

}  // namespace mavik

#endif  // MAVIK_MAVIK_CONFIG_HEALTH_H_
