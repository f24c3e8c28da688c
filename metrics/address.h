#ifndef MAVIK_METRICS_ADDRESS_H_
#define MAVIK_METRICS_ADDRESS_H_

#include <optional>
#include <string>
#include <string_view>

#include "program/program.h"

namespace mavik {

/// Where the metrics are served: "127.0.0.1:9184", "localhost:9184",
/// "[::1]:9184", or ":9184" for every interface. The host is what the
/// system's resolver takes (a name or a numeric address); whether it
/// resolves is the resolver's to say, when the server listens.
struct MetricsAddress {
  std::string host;  // empty for every interface
  int port = 0;      // 1 to 65535
};

/// The address a metrics value names; none when it is malformed.
std::optional<MetricsAddress> ParseMetricsAddress(std::string_view text);
/// What a malformed value should look like, for the message that names it.
inline constexpr std::string_view kMetricsAddressForms =
    "a host and port such as 127.0.0.1:9184, localhost:9184, [::1]:9184 or :9184";

/// The last-listed metrics entry as written, or nothing without one.
std::optional<std::string> MetricsKeyValue(Program& program);

}  // namespace mavik

#endif  // MAVIK_METRICS_ADDRESS_H_
