#include "metrics/waiter_metrics.h"

#include <chrono>
#include <limits>

#include "patterns/civil_moment.h"
#include "patterns/cron_runs.h"
#include "patterns/cron_schedule.h"
#include "patterns/wait_pattern.h"
#include "program/record_entries.h"
#include "program/store_access.h"
#include "store/store.h"
#include "support/configuration_keys.h"
#include "support/number.h"
#include "support/record_identity.h"
#include "support/stamp.h"
#include "support/text.h"

namespace mavik {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// A long command can hide many windows of a frequent record; the look that
// follows counts at most this many and goes on from the moment.
constexpr int kMaxWindowsPerLook = 10000;

void Add(std::atomic<std::uint64_t>& counter) { counter.fetch_add(1, std::memory_order_relaxed); }
void Set(std::atomic<double>& gauge, double value) {
  gauge.store(value, std::memory_order_relaxed);
}

// A record is labelled by its text as written, a reference unexpanded. The
// pattern is the first two words of the expanded text; as written, it is
// what stands before the command, found from the end when the command and
// its parameters hold no reference (else the first two words as written).
int PatternWordsAsWritten(const ShortString& text, const ShortString& expanded) {
  const int written = WordCount(text);
  const int tail = WordCount(expanded) - 2;
  const int before = written - tail;
  if (text.view().find('%') == std::string_view::npos || tail < 1 || before < 1) return 2;
  for (int j = 1; j <= tail; ++j) {
    if (NthWord(text, before + j) != NthWord(expanded, 2 + j)) return 2;
  }
  return before;
}

}  // namespace

std::int64_t RealSteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

WaiterMetrics::WaiterMetrics(Program& program, const PreparedRecords& prepared, LocalZone& zone,
                             SteadyMs steady_ms)
    : program_(program),
      prepared_(prepared),
      zone_(zone),
      steady_ms_(std::move(steady_ms)),
      log_files_(new LogFileCells[kLogFileSlots]) {
  if (CountKey(program, kHealthCommandSecondsKey) > 0) {
    const double seconds = TextToNumber(
        GetValue(program, kHealthCommandSecondsKey, CountKey(program, kHealthCommandSecondsKey)),
        0);
    if (seconds > 0 && seconds < 1e9)
      command_health_ms_ = static_cast<std::int64_t>(seconds * 1000);
  }
  LayRecords();
  std::lock_guard<std::mutex> lock(tracking_mutex_);
  if (const std::optional<std::int64_t> now = NowUtc()) {
    start_time_ = static_cast<double>(*now) / 100.0;
  }
  heap_free_.store(static_cast<double>(program.platform.heap->LargestFree()));
}

namespace {

// The command as written, cut to its label's length.
std::string CommandLabel(const ShortString& text, int pattern_words) {
  std::string_view rest = text.view();
  for (int j = 0; j < pattern_words; ++j) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    while (!rest.empty() && rest.front() != ' ') rest.remove_prefix(1);
  }
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  if (rest.size() <= kCommandLabelLength) return std::string(rest);
  return std::string(rest.substr(0, kCommandLabelLength - 3)) + "...";
}

}  // namespace

void WaiterMetrics::LayRecords() {
  Program& program = program_;
  auto records = std::make_unique<RecordTable>();
  const std::int32_t n = CountRecords(program.store);
  std::vector<RecordEntry> entries;
  std::vector<ShortString> texts;
  for (std::int32_t k = 1; k <= n; ++k) {
    entries.push_back(EntryOfRecord(program.store, k));
    texts.emplace_back(
        StoredText(FindValueNode(program.store, entries.back().key, entries.back().n)));
  }
  // The scheduler's names where it has prepared the records (after a
  // reload), else the same names made from the same texts (at the start,
  // which comes before the records are prepared).
  std::vector<std::string_view> views;
  for (const ShortString& text : texts) views.push_back(text.view());
  const std::vector<ShortString> identities = RecordIdentities(views);
  for (std::int32_t k = 1; k <= n; ++k) {
    const RecordEntry& entry = entries[static_cast<std::size_t>(k - 1)];
    const ShortString& text = texts[static_cast<std::size_t>(k - 1)];
    // A cron record's pattern is its schedule: five fields or a macro.
    const CronRecord cron = entry.cron ? ParseCronRecord(text) : CronRecord{};
    const int pattern_words =
        !entry.cron ? PatternWordsAsWritten(text, GetValue(program, entry.key, entry.n))
        : cron.ok   ? cron.command_word - 1
                    : 5;
    auto cells = std::make_unique<RecordCells>();
    const std::optional<PreparedFacts> facts = prepared_.Record(static_cast<std::size_t>(k - 1));
    cells->record = facts && !facts->identity.empty()
                        ? facts->identity.str()
                        : identities[static_cast<std::size_t>(k - 1)].str();
    cells->position = std::to_string(k);
    for (int j = 1; j <= pattern_words; ++j) {
      const ShortString word = NthWord(text, j);
      if (word.empty()) break;
      if (j > 1) cells->pattern += ' ';
      cells->pattern += word.str();
    }
    cells->action = NthWord(text, pattern_words + 1).str();
    cells->command = CommandLabel(text, pattern_words);
    records->push_back(std::move(cells));
  }
  std::lock_guard<std::mutex> lock(tracking_mutex_);
  tracking_.assign(records->size(), Tracking{});
  tables_.push_back(std::move(records));
  published_.store(tables_.back().get(), std::memory_order_release);
  Changed();
}

namespace {

void CarryOver(const RecordCells& from, RecordCells& to) {
  const auto copy = [](const auto& a, auto& b) { b.store(a.load(std::memory_order_relaxed)); };
  copy(from.failures, to.failures);
  copy(from.missed_windows, to.missed_windows);
  copy(from.last_run, to.last_run);
  copy(from.last_success, to.last_success);
  copy(from.last_exit_code, to.last_exit_code);
  for (std::size_t b = 0; b < from.duration_counts.size(); ++b) {
    copy(from.duration_counts[b], to.duration_counts[b]);
  }
  copy(from.duration_sum, to.duration_sum);
}

}  // namespace

void WaiterMetrics::RecordsReplaced() {
  const RecordTable& before = *tables_.back();
  LayRecords();
  RecordTable& records = table();
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (const auto& old : before) {
      if (old->record == records[i]->record) CarryOver(*old, *records[i]);
    }
    const std::optional<std::int32_t> count = prepared_.RunCount(static_cast<std::int32_t>(i + 1));
    if (!count) continue;
    records[i]->runs.store(static_cast<std::uint64_t>(*count), std::memory_order_relaxed);
  }
  Changed();
}

std::optional<std::int64_t> WaiterMetrics::NowUtc() {
  DateReading date;
  TimeReading time;
  ReadMoment(*program_.platform.clock, date, time);
  const CivilMoment moment = MomentOf(date, time);
  if (!IsValidMoment(moment)) return std::nullopt;
  return InstantOfLocal(zone_, moment);
}

void WaiterMetrics::PassBegun() {
  Add(passes_);
  Set(heap_free_, static_cast<double>(program_.platform.heap->LargestFree()));
  Changed();
}

// A record's pattern as the scheduler prepared it: a record whose pattern
// follows the clock (%now%) or that is malformed has no windows to tell.
void WaiterMetrics::Prepare(std::size_t i) {
  Tracking& t = tracking_[i];
  t.prepared = true;
  const std::optional<PreparedFacts> record = prepared_.Record(i);
  if (!record) return;
  if (record->malformed) {
    Set(table()[i]->next_window, kInfinity);
    Changed();
    return;
  }
  if (record->follows_clock) return;
  t.predictable = true;
  t.pattern = record->compiled;
  t.cron = record->cron;
  t.schedule = record->schedule;
  const std::optional<std::int64_t> now = NowUtc();
  if (now) FetchFrom(i, *now);
}

void WaiterMetrics::FetchFrom(std::size_t i, std::int64_t from_utc) {
  Tracking& t = tracking_[i];
  const std::vector<LocalWindow> next = t.cron ? NextCronRuns(zone_, t.schedule, from_utc, 1)
                                               : NextLocalWindows(zone_, t.pattern, from_utc, 1);
  if (next.empty()) {
    t.pending.reset();
    Set(table()[i]->next_window, kInfinity);
    Changed();
    return;
  }
  t.pending = next.front();
  t.pending_first_civil = ToHundredths(next.front().first);
  Set(table()[i]->next_window, static_cast<double>(next.front().first_utc) / 100.0);
  Changed();
}

// Windows are taken in order: the pending one is seen when a look falls
// inside it; once a look comes after its end, no look fell inside it (the
// one before came before it), so it was missed.
void WaiterMetrics::Advance(std::size_t i, std::int64_t now_civil, bool looked) {
  Tracking& t = tracking_[i];
  if (!t.prepared) Prepare(i);
  if (!t.predictable || !t.pending) return;
  // The usual look, long before the window: the wall clock says enough.
  if (now_civil < t.pending_first_civil) return;
  const std::int64_t now = InstantOfLocal(zone_, FromHundredths(now_civil));
  for (int step = 0; t.pending && now >= t.pending->first_utc; ++step) {
    if (step == kMaxWindowsPerLook) {
      FetchFrom(i, now);
      break;
    }
    const bool open = now <= t.pending->last_utc;
    // Between looks, the window open now may still be seen by the next.
    if (open && !looked) break;
    if (!open) Add(table()[i]->missed_windows);
    FetchFrom(i, t.pending->last_utc + 1);
    if (open) break;
  }
}

void WaiterMetrics::RecordLooked(std::uint16_t k) {
  if (k < 1 || k > table().size()) return;
  // The clock is read under the lock, so a count between looks never comes
  // after a look it did not see.
  std::lock_guard<std::mutex> lock(tracking_mutex_);
  DateReading date;
  TimeReading time;
  ReadMoment(*program_.platform.clock, date, time);
  const CivilMoment moment = MomentOf(date, time);
  if (!IsValidMoment(moment)) return;
  Advance(k - 1u, ToHundredths(moment), true);
}

void WaiterMetrics::CountPassedWindows() {
  std::lock_guard<std::mutex> lock(tracking_mutex_);
  const std::int64_t started = command_started_ms_.load(std::memory_order_acquire);
  if (started < 0) return;
  const std::int64_t now_civil =
      command_started_civil_.load(std::memory_order_relaxed) + (steady_ms_() - started) / 10;
  // Only records a look has prepared: the first look does the rest.
  for (std::size_t i = 0; i < tracking_.size(); ++i) {
    if (tracking_[i].prepared) Advance(i, now_civil, false);
  }
}

void WaiterMetrics::RecordRunStarted(std::uint16_t k) {
  if (k < 1 || k > table().size()) return;
  RecordCells& cells = *table()[k - 1u];
  Add(cells.runs);
  {
    std::lock_guard<std::mutex> lock(tracking_mutex_);
    if (const std::optional<std::int64_t> now = NowUtc()) {
      Set(cells.last_run, static_cast<double>(*now) / 100.0);
    }
  }
  running_record_ = k;
  {
    std::lock_guard<std::mutex> lock(tracking_mutex_);
    if (k <= tracking_.size()) tracking_[k - 1u].run_started_ms = steady_ms_();
  }
  Changed();
}

void WaiterMetrics::CommandStarted() {
  Set(command_running_, 1);
  DateReading date;
  TimeReading time;
  ReadMoment(*program_.platform.clock, date, time);
  const CivilMoment moment = MomentOf(date, time);
  // A clock the calendar does not hold: no windows are counted meanwhile.
  const std::int64_t civil =
      IsValidMoment(moment) ? ToHundredths(moment) : std::numeric_limits<std::int64_t>::min() / 2;
  command_started_civil_.store(civil, std::memory_order_relaxed);
  command_started_ms_.store(steady_ms_(), std::memory_order_release);
  Changed();
}

void WaiterMetrics::CommandEnded(const RunResult& result) {
  Set(command_running_, 0);
  const std::int64_t started = command_started_ms_.exchange(-1, std::memory_order_relaxed);
  Changed();
  const std::uint16_t k = running_record_;
  running_record_ = 0;
  CountEnd(k, result, started);
}

void WaiterMetrics::CountEnd(std::uint16_t k, const RunResult& result, std::int64_t started_ms) {
  if (k < 1 || k > table().size()) return;
  RecordCells& cells = *table()[k - 1u];
  if (result.exit_word != 0 || result.start_error != 0) {
    Add(cells.failures);
  } else {
    Set(cells.last_success, cells.last_run.load(std::memory_order_relaxed));
  }
  Set(cells.last_exit_code, result.exit_word);
  const double seconds = static_cast<double>(steady_ms_() - started_ms) / 1000.0;
  std::size_t bucket = 0;
  while (bucket < kDurationBuckets.size() && seconds > kDurationBuckets[bucket]) ++bucket;
  cells.duration_sum.fetch_add(seconds, std::memory_order_relaxed);
  Add(cells.duration_counts[bucket]);
}

void WaiterMetrics::CommandsRunning(int n) {
  Set(command_running_, n);
  // Side by side no run holds the waiter: a later command's end (a
  // bye.command) is no record's.
  running_record_ = 0;
}

void WaiterMetrics::RecordRunning(std::uint16_t k, bool running) {
  if (k < 1 || k > table().size()) return;
  Set(table()[k - 1u]->running, running ? 1 : 0);
}

void WaiterMetrics::WindowSkipped(std::uint16_t k) {
  if (k < 1 || k > table().size()) return;
  Add(table()[k - 1u]->skipped_windows);
}

void WaiterMetrics::RecordRunEnded(std::uint16_t k, const RunResult& result) {
  std::int64_t started = steady_ms_();
  {
    std::lock_guard<std::mutex> lock(tracking_mutex_);
    if (k >= 1 && k <= tracking_.size()) started = tracking_[k - 1u].run_started_ms;
  }
  CountEnd(k, result, started);
  Changed();
}

// Slots are filled in turn and published by the count, so a scrape never
// sees one half made. Files beyond the last slot are not told.
LogFileCells* WaiterMetrics::FileCells(std::string_view file) {
  const std::string_view name = file.empty() ? std::string_view("-") : file;
  const int count = log_file_count_.load(std::memory_order_relaxed);
  for (int i = 0; i < count; ++i) {
    if (log_files_[static_cast<std::size_t>(i)].file == name) {
      return &log_files_[static_cast<std::size_t>(i)];
    }
  }
  if (count == kLogFileSlots) return nullptr;
  LogFileCells& cells = log_files_[static_cast<std::size_t>(count)];
  cells.file = std::string(name);
  log_file_count_.store(count + 1, std::memory_order_release);
  return &cells;
}

void WaiterMetrics::LogRefused(std::string_view file) {
  LogFileCells* cells = FileCells(file);
  if (cells == nullptr) return;
  Add(cells->retries);
  Changed();
  std::int64_t none = -1;
  cells->failing_since.compare_exchange_strong(none, steady_ms_(), std::memory_order_relaxed);
}

void WaiterMetrics::LogWritten(std::string_view file) {
  LogFileCells* cells = FileCells(file);
  if (cells == nullptr) return;
  Add(cells->lines);
  Changed();
  cells->failing_since.store(-1, std::memory_order_relaxed);
}

void WaiterMetrics::LogLost(std::string_view file) {
  LogFileCells* cells = FileCells(file);
  if (cells == nullptr) return;
  Add(cells->write_failures);
  Changed();
  std::int64_t none = -1;
  cells->failing_since.compare_exchange_strong(none, steady_ms_(), std::memory_order_relaxed);
}

void WaiterMetrics::ShutdownBegun() { shutting_down_.store(true, std::memory_order_relaxed); }

void WaiterMetrics::FleetJoined() { fleet_.joined.store(true, std::memory_order_relaxed); }

void WaiterMetrics::FleetClaimed(std::uint16_t k, FleetClaim claim, bool ran, double seconds) {
  Add(fleet_.claims[static_cast<std::size_t>(claim)]);
  Changed();
  std::size_t bucket = 0;
  while (bucket < kClaimBuckets.size() && seconds > kClaimBuckets[bucket]) ++bucket;
  Add(fleet_.latency_counts[bucket]);
  fleet_.latency_sum.store(fleet_.latency_sum.load(std::memory_order_relaxed) + seconds,
                           std::memory_order_relaxed);
  // A window that etcd could not give this member, run nowhere.
  if (claim == FleetClaim::kUnreachable && !ran && k >= 1 && k <= table().size()) {
    Add(table()[k - 1u]->missed_windows);
  }
}

void WaiterMetrics::FleetReachable(bool up, std::string_view /*problem*/) {
  fleet_.up.store(up, std::memory_order_relaxed);
  Changed();
}

// The reasons /healthz says 503, the first that holds told; a new one goes
// into this list.
std::string WaiterMetrics::HealthProblem() const {
  if (shutting_down_.load(std::memory_order_relaxed)) return "shutting down";
  if (fleet_.joined.load(std::memory_order_relaxed) && !fleet_.up.load(std::memory_order_relaxed)) {
    return "etcd unreachable: the fleet's windows are not claimed";
  }
  const std::int64_t now = steady_ms_();
  for (const std::string& problem : {LogFileProblem(now), CommandProblem(now)}) {
    if (!problem.empty()) return problem;
  }
  return {};
}

std::string WaiterMetrics::LogFileProblem(std::int64_t now) const {
  const int count = log_file_count();
  for (int i = 0; i < count; ++i) {
    const LogFileCells& cells = log_file(i);
    const std::int64_t since = cells.failing_since.load(std::memory_order_relaxed);
    if (since >= 0 && now - since > kLogStallMs) {
      return "log file " + cells.file + " has taken no line for " +
             std::to_string((now - since) / 1000) + " s";
    }
  }
  return {};
}

std::string WaiterMetrics::CommandProblem(std::int64_t now) const {
  if (command_health_ms_ <= 0) return {};
  const std::int64_t started = command_started_ms_.load(std::memory_order_relaxed);
  if (started < 0 || now - started <= command_health_ms_) return {};
  return "a command has run for " + std::to_string((now - started) / 1000) + " s";
}

}  // namespace mavik
