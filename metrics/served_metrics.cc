// The metrics server, in a build with prometheus-cpp: its exposer serves
// /metrics from a collectable that reads the waiter's figures, and /healthz
// is answered before the exposer's own handlers look at a request.

#include <CivetServer.h>
#include <civetweb.h>
#include <prometheus/collectable.h>
#include <prometheus/exposer.h>
#include <prometheus/metric_family.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "metrics/address.h"
#include "metrics/start_metrics.h"
#include "metrics/waiter_metrics.h"
#include "platform/error_text.h"
#include "platform/listen_probe.h"
#include "platform/services.h"
#include "program/console.h"
#include "program/exit_path.h"

namespace mavik {

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

constexpr const char* kVersion = "1.03";

MetricFamily Family(const char* name, const char* help, MetricType type) {
  MetricFamily family;
  family.name = name;
  family.help = help;
  family.type = type;
  return family;
}

ClientMetric Sample(std::vector<ClientMetric::Label> labels) {
  ClientMetric sample;
  sample.label = std::move(labels);
  return sample;
}

std::vector<ClientMetric::Label> RecordLabels(const RecordCells& r) {
  return {{"record", r.record}, {"pattern", r.pattern}, {"action", r.action}};
}

double Read(const std::atomic<std::uint64_t>& counter) {
  return static_cast<double>(counter.load(std::memory_order_relaxed));
}

// Reads the figures on the server's thread; the loop never waits for it.
class WaiterCollectable final : public prometheus::Collectable {
 public:
  explicit WaiterCollectable(const WaiterMetrics& metrics) : metrics_(metrics) {}

  std::vector<MetricFamily> Collect() const override {
    std::vector<MetricFamily> out;
    auto counter = [&](const char* name, const char* help,
                       std::atomic<std::uint64_t> RecordCells::*cell) {
      MetricFamily f = Family(name, help, MetricType::Counter);
      for (const auto& r : metrics_.records()) {
        ClientMetric s = Sample(RecordLabels(*r));
        s.counter.value = Read((*r).*cell);
        f.metric.push_back(std::move(s));
      }
      out.push_back(std::move(f));
    };
    auto gauge = [&](const char* name, const char* help, std::atomic<double> RecordCells::*cell) {
      MetricFamily f = Family(name, help, MetricType::Gauge);
      for (const auto& r : metrics_.records()) {
        const double value = ((*r).*cell).load(std::memory_order_relaxed);
        if (std::isnan(value)) continue;
        ClientMetric s = Sample(RecordLabels(*r));
        s.gauge.value = value;
        f.metric.push_back(std::move(s));
      }
      out.push_back(std::move(f));
    };
    counter("mavik_record_runs_total", "Runs of the record's command (the count the list shows).",
            &RecordCells::runs);
    counter("mavik_record_failures_total",
            "Runs whose exit word was not 0 or whose command did not start.",
            &RecordCells::failures);
    gauge("mavik_record_last_run_timestamp_seconds", "When the record's command last started.",
          &RecordCells::last_run);
    gauge("mavik_record_last_exit_code", "The exit word of the record's last run.",
          &RecordCells::last_exit_code);
    Durations(out);
    gauge("mavik_record_next_window_timestamp_seconds",
          "Start of the record's next window no pass has seen yet; +Inf when it never matches.",
          &RecordCells::next_window);
    counter("mavik_record_missed_windows_total",
            "Windows of the record that opened and closed between two looks at it.",
            &RecordCells::missed_windows);
    counter("mavik_record_skipped_windows_total",
            "Windows of the record that started nothing, side by side: its run still went, or "
            "every place was taken.",
            &RecordCells::skipped_windows);
    gauge("mavik_record_running", "1 while the record's command runs side by side.",
          &RecordCells::running);

    MetricFamily running =
        Family("mavik_command_running", "How many commands run (1 at most without parallel!).",
               MetricType::Gauge);
    running.metric.push_back(Sample({}));
    running.metric.back().gauge.value = metrics_.command_running();
    out.push_back(std::move(running));

    LogFamilies(out);

    MetricFamily heap = Family("mavik_heap_free_bytes",
                               "The largest free block of the heap (MaxAvail in the log lines).",
                               MetricType::Gauge);
    heap.metric.push_back(Sample({}));
    heap.metric.back().gauge.value = metrics_.heap_free();
    out.push_back(std::move(heap));

    MetricFamily passes =
        Family("mavik_passes_total", "Passes over the wait records.", MetricType::Counter);
    passes.metric.push_back(Sample({}));
    passes.metric.back().counter.value = static_cast<double>(metrics_.passes());
    out.push_back(std::move(passes));

    MetricFamily start =
        Family("mavik_start_time_seconds", "When the waiter started.", MetricType::Gauge);
    if (!std::isnan(metrics_.start_time())) {
      start.metric.push_back(Sample({}));
      start.metric.back().gauge.value = metrics_.start_time();
    }
    out.push_back(std::move(start));

    if (metrics_.fleet().joined.load(std::memory_order_relaxed)) FleetFamilies(out);

    MetricFamily build = Family("mavik_build_info", "The waiter's version.", MetricType::Gauge);
    build.metric.push_back(Sample({{"version", kVersion}}));
    build.metric.back().gauge.value = 1;
    out.push_back(std::move(build));
    return out;
  }

 private:
  void Durations(std::vector<MetricFamily>& out) const {
    MetricFamily f = Family("mavik_record_run_duration_seconds",
                            "How long the record's command ran.", MetricType::Histogram);
    for (const auto& r : metrics_.records()) {
      ClientMetric s = Sample(RecordLabels(*r));
      std::uint64_t total = 0;
      for (std::size_t b = 0; b < kDurationBuckets.size(); ++b) {
        total += r->duration_counts[b].load(std::memory_order_relaxed);
        s.histogram.bucket.push_back({total, kDurationBuckets[b]});
      }
      total += r->duration_counts.back().load(std::memory_order_relaxed);
      s.histogram.bucket.push_back({total, std::numeric_limits<double>::infinity()});
      s.histogram.sample_count = total;
      s.histogram.sample_sum = r->duration_sum.load(std::memory_order_relaxed);
      f.metric.push_back(std::move(s));
    }
    out.push_back(std::move(f));
  }

  void FleetFamilies(std::vector<MetricFamily>& out) const {
    const FleetCells& fleet = metrics_.fleet();
    MetricFamily up =
        Family("mavik_fleet_up", "1 while etcd answers the fleet's claims.", MetricType::Gauge);
    up.metric.push_back(Sample({}));
    up.metric.back().gauge.value = fleet.up.load(std::memory_order_relaxed) ? 1 : 0;
    out.push_back(std::move(up));
    MetricFamily claims =
        Family("mavik_fleet_claims_total",
               "Claims of a window: won (run here), elsewhere, unreachable.", MetricType::Counter);
    const char* results[] = {"won", "elsewhere", "unreachable"};
    for (std::size_t i = 0; i < 3; ++i) {
      claims.metric.push_back(Sample({{"result", results[i]}}));
      claims.metric.back().counter.value = Read(fleet.claims[i]);
    }
    out.push_back(std::move(claims));
    MetricFamily latency = Family("mavik_fleet_claim_duration_seconds",
                                  "How long a claim took, answered or not.", MetricType::Histogram);
    ClientMetric s = Sample({});
    std::uint64_t total = 0;
    for (std::size_t b = 0; b < kClaimBuckets.size(); ++b) {
      total += fleet.latency_counts[b].load(std::memory_order_relaxed);
      s.histogram.bucket.push_back({total, kClaimBuckets[b]});
    }
    total += fleet.latency_counts.back().load(std::memory_order_relaxed);
    s.histogram.bucket.push_back({total, std::numeric_limits<double>::infinity()});
    s.histogram.sample_count = total;
    s.histogram.sample_sum = fleet.latency_sum.load(std::memory_order_relaxed);
    latency.metric.push_back(std::move(s));
    out.push_back(std::move(latency));
  }

  void LogFamilies(std::vector<MetricFamily>& out) const {
    MetricFamily lines =
        Family("mavik_log_lines_total", "Lines written to the log file.", MetricType::Counter);
    MetricFamily failures = Family("mavik_log_write_failures_total",
                                   "Lines the log file did not take.", MetricType::Counter);
    MetricFamily retries =
        Family("mavik_log_retries_total", "Opens of the log file refused and tried again.",
               MetricType::Counter);
    const int count = metrics_.log_file_count();
    for (int i = 0; i < count; ++i) {
      const LogFileCells& cells = metrics_.log_file(i);
      lines.metric.push_back(Sample({{"file", cells.file}}));
      lines.metric.back().counter.value = Read(cells.lines);
      failures.metric.push_back(Sample({{"file", cells.file}}));
      failures.metric.back().counter.value = Read(cells.write_failures);
      retries.metric.push_back(Sample({{"file", cells.file}}));
      retries.metric.back().counter.value = Read(cells.retries);
    }
    out.push_back(std::move(lines));
    out.push_back(std::move(failures));
    out.push_back(std::move(retries));
  }

  const WaiterMetrics& metrics_;
};

// The web server's callbacks are plain functions: they find the one
// waiter of the process here.
std::atomic<const WaiterMetrics*> health_source{nullptr};

int AnswerHealth(mg_connection* connection) {
  const mg_request_info* request = mg_get_request_info(connection);
  if (request == nullptr || request->local_uri == nullptr ||
      std::strcmp(request->local_uri, "/healthz") != 0) {
    return 0;
  }
  const WaiterMetrics* metrics = health_source.load(std::memory_order_acquire);
  std::string problem = metrics != nullptr ? metrics->HealthProblem() : "shutting down";
  const int status = problem.empty() ? 200 : 503;
  const std::string body = (problem.empty() ? std::string("ok") : problem) + "\n";
  const bool head =
      request->request_method != nullptr && std::strcmp(request->request_method, "HEAD") == 0;
  mg_printf(connection,
            "HTTP/1.1 %d %s\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "Content-Length: %zu\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n",
            status, status == 200 ? "OK" : "Service Unavailable", body.size());
  if (!head) mg_write(connection, body.data(), body.size());
  return status;
}

// The server's own messages (a refused bind, a dropped connection) are not
// written anywhere: the start says what matters in its own words.
int QuietLog(const mg_connection* /*connection*/, const char* /*message*/) { return 1; }

constexpr unsigned kIpv6Feature = 8;  // MG_FEATURES_IPV6

std::string ListeningPorts(const MetricsAddress& address) {
  const std::string port = std::to_string(address.port);
  // Every interface: IPv6 and IPv4 where the server has both.
  if (address.host.empty()) return (MetricsServeIpv6() ? "+" : "") + port;
  if (address.ipv6) return "[" + address.host + "]:" + port;
  return address.host + ":" + port;
}

class ServedMetrics final : public WaiterMetrics {
 public:
  ServedMetrics(Program& program, const PreparedRecords& prepared, std::unique_ptr<LocalZone> zone)
      : WaiterMetrics(program, prepared, *zone), zone_(std::move(zone)) {}

  ~ServedMetrics() override { Stop(); }

  // The reason it could not, or empty.
  std::string Serve(const MetricsAddress& address) {
    CivetCallbacks callbacks;
    callbacks.begin_request = AnswerHealth;
    callbacks.log_message = QuietLog;
    // Before the first request can come.
    health_source.store(this, std::memory_order_release);
    try {
      exposer_ = std::make_unique<prometheus::Exposer>(
          std::vector<std::string>{"listening_ports", ListeningPorts(address), "num_threads", "2",
                                   "request_timeout_ms", "10000"},
          &callbacks);
      collectable_ = std::make_shared<WaiterCollectable>(*this);
      exposer_->RegisterCollectable(collectable_);
    } catch (const std::exception& e) {
      // The library's one way of saying so; nothing else here throws.
      Stop();
      return e.what();
    }
    return {};
  }

  void ShutdownEnded() override { Stop(); }

 private:
  // Joins the server's threads; a scrape under way is answered first.
  void Stop() {
    health_source.store(nullptr, std::memory_order_release);
    exposer_.reset();
    collectable_.reset();
  }

  std::unique_ptr<LocalZone> zone_;
  std::unique_ptr<prometheus::Exposer> exposer_;
  std::shared_ptr<WaiterCollectable> collectable_;
};

[[noreturn]] void AddressStop(Program& program, const std::string& value,
                              const std::string& reason) {
  ScreenWriteLine(program, "Mavik: cannot serve metrics on " + value + ": " + reason);
  ExitProgram(program, kMetricsAddressExitCode);
}

}  // namespace

bool MetricsBuilt() { return true; }
bool MetricsServeIpv6() { return mg_check_feature(kIpv6Feature) != 0; }

std::unique_ptr<MetricsSink> StartMetrics(Program& program, const PreparedRecords& prepared) {
  const std::optional<std::string> value = MetricsKeyValue(program);
  if (!value) return nullptr;
  const std::optional<MetricsAddress> address = ParseMetricsAddress(*value);
  if (!address) AddressStop(program, *value, "not " + std::string(kMetricsAddressForms));
  if (address->ipv6 && !MetricsServeIpv6()) {
    AddressStop(program, *value, "this build's web server has no IPv6");
  }
  // The server's own failure says nothing of why; the system's reason comes
  // from a socket of our own, tried first.
  const int probe = ProbeListen(address->host, address->ipv6 || MetricsServeIpv6(), address->port);
  if (probe < 0) AddressStop(program, *value, ErrorText(probe));
  auto metrics = std::make_unique<ServedMetrics>(program, prepared, MakeNativeLocalZone());
  const std::string failure = metrics->Serve(*address);
  if (!failure.empty()) AddressStop(program, *value, failure);
  program.metrics = metrics.get();
  return metrics;
}

}  // namespace mavik
