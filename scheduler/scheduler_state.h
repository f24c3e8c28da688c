#ifndef MAVIK_SCHEDULER_SCHEDULER_STATE_H_
#define MAVIK_SCHEDULER_SCHEDULER_STATE_H_

#include <cstdint>
#include <vector>

#include "patterns/cron_runs.h"
#include "patterns/cron_schedule.h"
#include "patterns/wait_pattern.h"
#include "store/block_list.h"
#include "support/short_string.h"

namespace mavik {

struct FleetMember;

/// A wait record as found when the records were prepared. The store does not
/// change while the program waits, so where its text lies stays true.
struct PreparedRecord {
  const BlockNode* value = nullptr;  // the record's value node in the store
  // A text with a '%': its words may come from other keys' values (and,
  // when a "now" reaches them, from the clock; see below).
  bool has_reference = false;
  bool malformed = false;  // fewer than 3 words
  // Its name across reloads and reorderings (support/record_identity.h).
  ShortString identity;
  ShortString pattern;   // upper-cased words 1 and 2
  WaitPattern compiled;  // the pattern, for the stamp's 24 characters
  // With a reference, the fields above are those of the text at preparation,
  // which is what it will be while the program waits unless the clock
  // reaches its first two words (%now%):
  bool follows_clock = false;
  // The text as every fetch gives it while the store stays as it is, taken
  // at preparation (and at every reload), unless "now" reaches some word of
  // it: then it is expanded afresh at every use.
  ShortString text;
  bool text_follows_clock = false;
  // When the pattern next matches, as last worked out (in hundredths since
  // 1970, next_start INT64_MAX for never): it stays true from searched_from
  // up to next_start, so it is worked out again only once that has come, or
  // the clock went back before searched_from.
  bool searched = false;
  std::int64_t searched_from = 0;
  std::int64_t next_start = 0;
  // A cron record: its schedule, read from its text at preparation (a
  // malformed one is one crontab would refuse), the word that holds its
  // action, and the minutes it has looked at, kept across a reload.
  bool cron = false;
  int command_word = 3;
  ShortString cron_fields;  // the schedule's words, for the event line
  CronSchedule schedule;
  CronProgress progress;
  // Side by side: the last pass whose stamp it matched, and whether the
  // window that pass belongs to started a run or was logged as skipped.
  std::uint64_t matched_pass = 0;
  bool window_started = false;
  bool window_skipped = false;
};

/// A command running side by side ("parallel!"): whose it is, under the
/// record's identity, so that a reload that moved or removed the record
/// still names the run right.
struct ParallelRun {
  int id = 0;                // the runner's
  std::uint16_t record = 0;  // the record's number when it started
  std::int32_t number = 0;   // its run counter then: the run's number
  ShortString identity;
};

/// What the waiter's main loop shares between driver, records and list.
/// The main sequence owns it and hands it down.
struct SchedulerState {
  bool exit_flag = false;
  ShortString start_stamp;
  BlockList run_counters;               // one 4-byte count per wait record
  std::vector<PreparedRecord> records;  // record k at k - 1
  bool patterns_follow_clock = false;   // some record's does
  std::uint64_t passes = 0;             // passes begun
  std::vector<ParallelRun> runs;        // commands running side by side
  FleetMember* fleet = nullptr;         // the fleet it shares windows with, if any
};

}  // namespace mavik

#endif  // MAVIK_SCHEDULER_SCHEDULER_STATE_H_
