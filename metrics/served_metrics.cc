// The metrics server: its own small HTTP server on a thread that sleeps
// until a connection comes (metrics/http_server.h), and the exposition text
// made with prometheus-cpp's serializer, once per change of the figures.

#include <prometheus/metric_family.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "metrics/address.h"
#include "metrics/exposition_text.h"
#include "metrics/http_server.h"
#include "metrics/start_metrics.h"
#include "metrics/waiter_metrics.h"
#include "platform/error_text.h"
#include "platform/services.h"
#include "platform/shared_module.h"
#include "program/console.h"
#include "program/exit_path.h"
#include "support/version.h"

namespace mavik {

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

constexpr const char* kVersion = kMavikVersion;

MetricFamily Family(const char* name, const char* help, MetricType type) {
  MetricFamily family;
  family.name = name;
  family.help = help;
  family.type = type;
  return family;
}

// With no labels this is the single sample of a figure that concerns the whole waiter.
ClientMetric Sample(std::vector<ClientMetric::Label> labels) {
  ClientMetric sample;
  sample.label = std::move(labels);
  return sample;
}

// The figures carry the identity alone; position, pattern and command stand only in
// mavik_record_info, so a change in one of those does not start new series for the counters and
// gauges.
std::vector<ClientMetric::Label> RecordLabels(const RecordCells& r) {
  return {{"record", r.record}};
}

// Relaxed loads make each figure whole in itself but set no order between figures, so one scrape
// may mix values from slightly different moments.
double Read(const std::atomic<std::uint64_t>& counter) {
  return static_cast<double>(counter.load(std::memory_order_relaxed));
}

// The families a scrape tells, read from the figures on the server's
// thread; the loop never waits for it. A new family goes into Collect.
class WaiterCollectable final {
 public:
  explicit WaiterCollectable(const WaiterMetrics& metrics) : metrics_(metrics) {}

  // Builds the families afresh on each call and keeps nothing between calls; the order of the
  // pushes is the order handed to the serializer.
  std::vector<MetricFamily> Collect() const {
    std::vector<MetricFamily> out;
    const RecordTable& records = metrics_.records();
    // The cell is given as a pointer to member, so one lambda serves every per-record counter.
    // Unlike a gauge, a counter gets a sample for each record, zeros included.
    auto counter = [&](const char* name, const char* help,
                       std::atomic<std::uint64_t> RecordCells::*cell) {
      MetricFamily f = Family(name, help, MetricType::Counter);
      f.metric.reserve(records.size());
      for (const auto& r : records) {
        ClientMetric s = Sample(RecordLabels(*r));
        s.counter.value = Read((*r).*cell);
        f.metric.push_back(std::move(s));
      }
      out.push_back(std::move(f));
    };
    // A gauge without a value yet (a record that never ran) has no sample.
    auto gauge = [&](const char* name, const char* help, std::atomic<double> RecordCells::*cell) {
      MetricFamily f = Family(name, help, MetricType::Gauge);
      for (const auto& r : records) {
        const double value = ((*r).*cell).load(std::memory_order_relaxed);
        // NaN marks a cell without a value. Infinity is not NaN and goes through, which the next
        // window's +Inf relies on.
        if (std::isnan(value)) continue;
        ClientMetric s = Sample(RecordLabels(*r));
        s.gauge.value = value;
        f.metric.push_back(std::move(s));
      }
      out.push_back(std::move(f));
    };

    MetricFamily info = Family("mavik_record_info",
                               "The record's place in the list, pattern, action and command "
                               "(cut), by its identity.",
                               MetricType::Gauge);
    for (const auto& r : records) {
      info.metric.push_back(Sample({{"record", r->record},
                                    {"position", r->position},
                                    {"pattern", r->pattern},
                                    {"action", r->action},
                                    {"command", r->command}}));
      // The value is a constant 1: what this family tells is in its labels.
      info.metric.back().gauge.value = 1;
    }
    out.push_back(std::move(info));
    counter("mavik_record_runs_total", "Runs of the record's command (the count the list shows).",
            &RecordCells::runs);
    counter("mavik_record_failures_total",
            "Runs whose exit word was not 0 or whose command did not start.",
            &RecordCells::failures);
    gauge("mavik_record_last_run_timestamp_seconds", "When the record's command last started.",
          &RecordCells::last_run);
    gauge("mavik_record_last_success_timestamp_seconds",
          "When the record's last run that did not fail started.", &RecordCells::last_success);
    gauge("mavik_record_last_exit_code", "The exit word of the record's last run.",
          &RecordCells::last_exit_code);
    Durations(out);
    gauge("mavik_record_next_window_timestamp_seconds",
          "Start of the record's next window no pass has seen yet; +Inf when none is to come.",
          &RecordCells::next_window);
    counter("mavik_record_missed_windows_total",
            "Windows of the record that opened and closed with no look at it.",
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
    // Without a start time the family still goes out, but with no sample.
    if (!std::isnan(metrics_.start_time())) {
      start.metric.push_back(Sample({}));
      start.metric.back().gauge.value = metrics_.start_time();
    }
    out.push_back(std::move(start));

    // Outside a fleet these families are left out altogether, rather than show a fleet that is
    // down.
    if (metrics_.fleet().joined.load(std::memory_order_relaxed)) FleetFamilies(out);

    MetricFamily build = Family("mavik_build_info", "The waiter's version.", MetricType::Gauge);
    build.metric.push_back(Sample({{"version", kVersion}}));
    build.metric.back().gauge.value = 1;
    out.push_back(std::move(build));
    return out;
  }

 private:
  // Only records that have run have a duration to tell: the rest would be
  // sixteen lines each of zeros.
  void Durations(std::vector<MetricFamily>& out) const {
    MetricFamily f =
        Family("mavik_record_run_duration_seconds",
               "How long the record's command ran (records that have run).", MetricType::Histogram);
    for (const auto& r : metrics_.records()) {
      std::uint64_t total = 0;
      // This first sum only decides whether the record has run; it is cleared before the buckets
      // are added up.
      for (const auto& count : r->duration_counts) total += count.load(std::memory_order_relaxed);
      if (total == 0) continue;
      ClientMetric s = Sample(RecordLabels(*r));
      total = 0;
      for (std::size_t b = 0; b < kDurationBuckets.size(); ++b) {
        // The cells count each bucket by itself, while a Prometheus histogram wants running
        // totals: cells of 2, 1 and 0 are told as 2, 3 and 3.
        total += r->duration_counts[b].load(std::memory_order_relaxed);
        s.histogram.bucket.push_back({total, kDurationBuckets[b]});
      }
      // The last cell holds the runs longer than the highest bound, so duration_counts must have
      // one cell more than kDurationBuckets. With 3 so far and 1 here, the +Inf bucket tells 4.
      total += r->duration_counts.back().load(std::memory_order_relaxed);
      s.histogram.bucket.push_back({total, std::numeric_limits<double>::infinity()});
      // Taken from the loads just added up, so the count equals the +Inf bucket even if a run ends
      // meanwhile. The sum is loaded apart and may already include such a run.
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
    // The order is that of the cells in fleet.claims: a new result needs its place in both, and
    // the loop's bound raised.
    const char* results[] = {"won", "elsewhere", "unreachable"};
    for (std::size_t i = 0; i < 3; ++i) {
      claims.metric.push_back(Sample({{"result", results[i]}}));
      claims.metric.back().counter.value = Read(fleet.claims[i]);
    }
    out.push_back(std::move(claims));
    MetricFamily latency = Family("mavik_fleet_claim_duration_seconds",
                                  "How long a claim took, answered or not.", MetricType::Histogram);
    ClientMetric s = Sample({});
    // The same running totals as for the run durations, but told even while all are zero.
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

  // One loop fills three families side by side, and they are pushed only afterwards, because the
  // samples of a family must stay together in the exposition text.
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

// Joins the figures with the server that tells them. It is its own scrape source: the server's
// thread calls back into this object, which therefore must be complete before Serve and must stay
// whole until Stop has joined the thread.
class ServedMetrics final : public WaiterMetrics, public ScrapeSource {
 public:
  ServedMetrics(Program& program, const PreparedRecords& prepared,
                std::unique_ptr<ServerSockets> sockets, std::unique_ptr<LocalZone> zone,
                ExpositionTextFunction text)
      : WaiterMetrics(program, prepared, *zone),
        zone_(std::move(zone)),
        sockets_(std::move(sockets)),
        collectable_(*this),
        text_(text) {}

  // The thread uses the members, so it must be joined before any of them is destroyed.
  ~ServedMetrics() override { Stop(); }

  void Serve() {
    // The thread holds a bare this, and from now on may call the virtual methods at any moment;
    // that is why the constructor does not start it.
    sockets_->Start([this] { ServeHttp(*sockets_, *this); });
  }

  // The destructor stops once more after this, so Wake and Join must both bear a second call.
  void ShutdownEnded() override { Stop(); }

  // On the server's thread.
  std::shared_ptr<const std::string> MetricsBody() override {
    // Done before the count of changes is read, so that whatever it adds to that count is seen by
    // this same scrape.
    CountPassedWindows();
    // Read before the figures are collected. If the count goes from 7 to 8 during Collect, the
    // text is kept as made at 7 and the next scrape makes it again; read afterwards, the count
    // could hide a change the text lacks.
    const std::uint64_t now = changes();
    if (body_ == nullptr || now != body_changes_) {
      // A new string each time, not the old one overwritten: whoever still holds the last body
      // keeps it unchanged.
      auto body = std::make_shared<std::string>();
      text_(collectable_.Collect(), *body);
      body_ = std::move(body);
      body_changes_ = now;
    }
    return body_;
  }
  // Answers the scrape source's question with the base's own method. The qualified name is needed,
  // as a plain call would come back here without end.
  std::string HealthProblem() override { return WaiterMetrics::HealthProblem(); }

 private:
  // Wakes the server's thread out of any wait and joins it: a scrape under
  // way ends where it is.
  void Stop() {
    // The wake must come first: the thread may be asleep waiting for a connection, and Join would
    // then wait with it.
    sockets_->Wake();
    sockets_->Join();
  }

  std::unique_ptr<LocalZone> zone_;
  std::unique_ptr<ServerSockets> sockets_;
  WaiterCollectable collectable_;
  ExpositionTextFunction text_;
  // The last text made, and the count of changes it was made at.
  std::shared_ptr<const std::string> body_;
  // Means nothing while body_ is null, which is why the null check comes first; a count of 0 is no
  // sign of a made text.
  std::uint64_t body_changes_ = 0;
};

// Shows the reason as an error line and ends the program. It never returns, and StartMetricsOn
// relies on that when it uses the address and the function after its checks.
[[noreturn]] void AddressStop(Program& program, const std::string& value,
                              const std::string& reason) {
  ScreenWriteLine(program, "Mavik: cannot serve metrics on " + value + ": " + reason,
                  LineKind::kError);
  ExitProgram(program, kMetricsAddressExitCode);
}

}  // namespace

bool MetricsBuilt() { return true; }

// Gives null without a metrics entry; with one it either serves or ends the program. The steps go
// from the cheapest check to the one with an outside effect: the value's form, the module, then
// the listening socket. The thread starts only after all have passed, so each failure is told on
// the caller's thread.
std::unique_ptr<MetricsSink> StartMetricsOn(Program& program, const PreparedRecords& prepared,
                                            std::unique_ptr<ServerSockets> sockets,
                                            std::unique_ptr<LocalZone> zone) {
  const std::optional<std::string> value = MetricsKeyValue(program);
  if (!value) return nullptr;
  const std::optional<MetricsAddress> address = ParseMetricsAddress(*value);
  if (!address) AddressStop(program, *value, "not " + std::string(kMetricsAddressForms));
  std::string reason;
  // The cast takes the function's type on trust from its name; the module's own static_assert
  // holds that type to ExpositionTextFunction.
  const auto text = reinterpret_cast<ExpositionTextFunction>(
      LoadModuleFunction(kExpositionModule, kExpositionFunction, &reason));
  if (text == nullptr) AddressStop(program, *value, reason);
  const int listened = sockets->Listen(address->host, address->port, &reason);
  // The reason given by Listen is preferred, and the error code's text stands in when there is
  // none.
  if (listened < 0) AddressStop(program, *value, reason.empty() ? ErrorText(listened) : reason);
  auto metrics =
      std::make_unique<ServedMetrics>(program, prepared, std::move(sockets), std::move(zone), text);
  metrics->Serve();
  // A bare pointer beside the owning one that is returned: the caller must keep the result for as
  // long as program.metrics is used.
  program.metrics = metrics.get();
  return metrics;
}

std::unique_ptr<MetricsSink> StartMetrics(Program& program, const PreparedRecords& prepared) {
  // Asked here as well as in StartMetricsOn, so that without the key neither sockets nor a zone
  // are made.
  if (!MetricsKeyValue(program)) return nullptr;
  return StartMetricsOn(program, prepared, MakeNativeServerSockets(), MakeNativeLocalZone());
}

}  // namespace mavik
