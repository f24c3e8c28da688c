#ifndef MAVIK_METRICS_ADDRESS_H_
#define MAVIK_METRICS_ADDRESS_H_

#include <optional>
#include <string>
#include <string_view>

#include "program/program.h"

namespace mavik {

/// Where the metrics are served: "127.0.0.1:9184", "[::1]:9184", or
/// ":9184" for every interface.
struct MetricsAddress {
  std::string host;  // an IPv4 or IPv6 literal; empty for every interface
  bool ipv6 = false;
  int port = 0;  // 1 to 65535
};

/// The address a metrics value names; none when it is malformed.
std::optional<MetricsAddress> ParseMetricsAddress(std::string_view text);
/// What a malformed value should look like, for the message that names it.
inline constexpr std::string_view kMetricsAddressForms =
    "an address and port such as 127.0.0.1:9184, [::1]:9184 or :9184";

/// The last-listed metrics entry as written, or nothing without one.
std::optional<std::string> MetricsKeyValue(Program& program);

}  // namespace mavik

#endif  // MAVIK_METRICS_ADDRESS_H_
