#include "scheduler/reload.h"

#include <cstring>
#include <string>
#include <utility>

#include "config/config_file.h"
#include "config/reload.h"
#include "logging/log_fan_out.h"
#include "platform/error_text.h"
#include "program/console.h"
#include "program/exit_path.h"
#include "program/record_entries.h"
#include "program/store_access.h"
#include "program/supervisor.h"
#include "scheduler/wait_records.h"
#include "store/block_list.h"
#include "store/store.h"
#include "support/configuration_keys.h"

namespace mavik {

namespace {

// Passes are at least 100 ms apart: ten quiet ones make the second.
constexpr int kSettlePasses = 10;

bool WatchOn(Program& program) { return CountKey(program, kWatchKey) > 0; }

// With "watch!" the files of the running configuration are watched; without
// it nothing is.
void FollowWatchSwitch(Program& program) {
  ConfigWatch* watch = program.platform.config_watch;
  if (watch == nullptr) return;
  if (WatchOn(program)) {
    // Said once, not at every reload: the waiter goes on without the watch.
    const int error = watch->Watch(ConfigurationFiles(program));
    if (error < 0 && !program.reload.watch_failed) {
      ScreenWriteLine(program, "Cannot watch the configuration files: " + ErrorText(error),
                      LineKind::kWarning);
    }
    program.reload.watch_failed = error < 0;
    program.reload.watching = true;
  } else if (program.reload.watching) {
    watch->Stop();
    program.reload.watching = false;
  }
  program.reload.settle_passes = -1;
}

std::vector<std::string_view> RecordTexts(const BlockList& store) {
  std::vector<std::string_view> texts;
  const std::int32_t n = CountRecords(store);
  for (std::int32_t k = 1; k <= n; ++k) {
    const RecordEntry entry = EntryOfRecord(store, k);
    texts.push_back(StoredText(FindValueNode(store, entry.key, entry.n)));
  }
  return texts;
}

std::vector<std::int32_t> RunCounts(const BlockList& counters, std::size_t n) {
  std::vector<std::int32_t> counts(n, 0);
  for (std::size_t k = 1; k <= n; ++k) {
    if (const std::uint8_t* counter = Get(counters, static_cast<std::int32_t>(k))) {
      std::memcpy(&counts[k - 1], counter, sizeof(std::int32_t));
    }
  }
  return counts;
}

// The log line's word for a reason: the message field is 20 wide and keeps
// its end, so the line is "! reload" and this word; the screen line names
// the file and the reason whole.
std::string_view ReasonWord(const ShortString& failure) {
  const std::string_view text = failure.view();
  if (text.starts_with("cannot be opened")) return "missing";
  if (text.starts_with("damaged")) return "damaged";
  if (text.starts_with("out of memory")) return "memory";
  return "read";
}

void Refuse(Program& program, const ShortString& file, const ShortString& failure) {
  const ShortString line = ShortString("Reload refused: ") + file + ": " + failure;
  ScreenWriteLine(program, (line + '\a').view(), LineKind::kWarning);
  LogToAll(program, ShortString("! reload ") + ReasonWord(failure));
  TellReloadRefused(program, line.view());
}

// Ends a reload that is given up: the fresh lists go back to the heap, and a
// stop that came meanwhile ends the program with the running configuration.
void Discard(Program& program, BlockList& fresh_store, BlockList& fresh_counters) {
  Clear(program, fresh_store);
  Clear(program, fresh_counters);
  CheckBreak(program);
}

}  // namespace

std::vector<std::int32_t> KeptRunCounts(const std::vector<std::string_view>& old_texts,
                                        const std::vector<std::int32_t>& old_counts,
                                        const std::vector<std::string_view>& new_texts) {
  std::vector<bool> taken(old_texts.size(), false);
  std::vector<std::int32_t> counts;
  for (std::string_view text : new_texts) {
    std::int32_t count = 0;
    for (std::size_t i = 0; i < old_texts.size(); ++i) {
      if (taken[i] || old_texts[i] != text) continue;
      taken[i] = true;
      if (i < old_counts.size()) count = old_counts[i];
      break;
    }
    counts.push_back(count);
  }
  return counts;
}

void StartReloads(Program& program) {
  NoteMainFiles(program);
  FollowWatchSwitch(program);
}

bool ReloadPending(const Program& program) { return program.reload.settle_passes >= 0; }

void ReloadStep(Program& program, SchedulerState& scheduler) {
  ReloadState& reload = program.reload;
  bool now = program.platform.end->TakeReloadRequest();
  ConfigWatch* watch = program.platform.config_watch;
  if (reload.watching && watch != nullptr && watch->TakeChange()) {
    reload.settle_passes = kSettlePasses;
  } else if (reload.settle_passes > 0) {
    --reload.settle_passes;
  } else if (reload.settle_passes == 0) {
    now = true;
  }
  if (now) Reload(program, scheduler);
}

void Reload(Program& program, SchedulerState& scheduler) {
  program.reload.settle_passes = -1;
  TellReloading(program);
  BlockList fresh_store;
  BlockList fresh_counters;
  if (!ReadConfigurationAgain(program, fresh_store)) {
    const ShortString file = program.reload.failed_file;
    const ShortString failure = program.reload.failure;
    Discard(program, fresh_store, fresh_counters);
    Refuse(program, file, failure);
    // The folders may be others now (a link swapped): watch them anew.
    FollowWatchSwitch(program);
    return;
  }

  // The new records' counters are taken beside the running ones, so a heap
  // too short for both refuses the reload as the read itself would.
  const std::vector<std::string_view> old_texts = RecordTexts(program.store);
  const std::vector<std::int32_t> counts = KeptRunCounts(
      old_texts, RunCounts(scheduler.run_counters, old_texts.size()), RecordTexts(fresh_store));
  for (std::int32_t count : counts) {
    if (!Append(*program.platform.heap, fresh_counters, &count, sizeof count)) {
      const ShortString file = TextMainFileName(program);
      Discard(program, fresh_store, fresh_counters);
      Refuse(program, file, "out of memory");
      FollowWatchSwitch(program);
      return;
    }
  }
  // A stop that came while it read wins: the end runs with the running one.
  if (program.platform.end->StopRequested()) Discard(program, fresh_store, fresh_counters);

  std::swap(program.store, fresh_store);
  std::swap(scheduler.run_counters, fresh_counters);
  Clear(program, fresh_store);
  Clear(program, fresh_counters);
  FindWaitRecords(program, scheduler);
  program.metrics->RecordsReplaced();
  NoteMainFiles(program);
  // The log files, the switches and the bye entries are looked up in the
  // store where they are used, so they are the new configuration's from
  // here on. The metrics address is the start's: the server goes on there.
  LogToAll(program, "< reload " + LoadLineName(TextMainFileName(program)));
  WarnShortRecords(program, scheduler);
  FollowWatchSwitch(program);
  TellReloaded(program);
}

}  // namespace mavik
