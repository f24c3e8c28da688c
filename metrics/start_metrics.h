#ifndef MAVIK_METRICS_START_METRICS_H_
#define MAVIK_METRICS_START_METRICS_H_

#include <memory>

#include "metrics/prepared_records.h"
#include "platform/local_zone.h"
#include "platform/server_sockets.h"
#include "program/metrics_sink.h"
#include "program/program.h"

namespace mavik {

/// True when this build can serve metrics (it found prometheus-cpp).
bool MetricsBuilt();

/// At the end of start-up: with a metrics key, serves /metrics and /healthz
/// on its address until the shutdown sequence has ended, and makes the
/// program tell its events to them. An address that cannot be used stops
/// the program (exit code kMetricsAddressExitCode) with a line on the
/// screen channel; a build without metrics says so in a warning line and
/// goes on. Without the key it does nothing: no socket, no thread.
/// The sink belongs to the caller and must outlive the program's end, and
/// prepared must outlive the sink.
std::unique_ptr<MetricsSink> StartMetrics(Program& program, const PreparedRecords& prepared);
/// The same on the sockets and zone given (the native ones, or fakes).
std::unique_ptr<MetricsSink> StartMetricsOn(Program& program, const PreparedRecords& prepared,
                                            std::unique_ptr<ServerSockets> sockets,
                                            std::unique_ptr<LocalZone> zone);

inline constexpr int kMetricsAddressExitCode = 68;

/// What a build without metrics says of a configuration with the key.
inline constexpr const char* kNoMetricsText =
    "metrics not served: this Mavik is built without metrics";

}  // namespace mavik

#endif  // MAVIK_METRICS_START_METRICS_H_
