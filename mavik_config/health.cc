#include "mavik_config/health.h"

#include "platform/error_text.h"

namespace mavik {

HealthTarget HealthTargetOf(const MetricsAddress& address) {
  HealthTarget target;
  target.port = address.port;
  target.host = address.host;
  // Every interface holds the loopback: the check runs beside the waiter.
  if (target.host.empty() || target.host == "0.0.0.0") target.host = "127.0.0.1";
  if (target.host == "::") target.host = "::1";
  return target;
}

HealthVerdict JudgeHealth(const std::optional<std::string>& metrics_value, const HealthAsk& ask) {
  if (!metrics_value) return {0, "no metrics entry: nothing to ask, counted healthy"};
  const std::optional<MetricsAddress> address = ParseMetricsAddress(*metrics_value);
  if (!address) return {1, "metrics " + *metrics_value + " is no address"};
  const HealthTarget target = HealthTargetOf(*address);
  const std::string url =
      "http://" +
      (target.host.find(':') != std::string::npos ? "[" + target.host + "]" : target.host) + ":" +
      std::to_string(target.port) + "/healthz";
  const int status = ask(target);
  if (status == 200) return {0, url + ": 200, healthy"};
  if (status < 0) return {1, url + ": " + ErrorText(status)};
  return {1, url + ": " + std::to_string(status) + ", not healthy"};
}

}  // namespace mavik
