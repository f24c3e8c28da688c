#ifndef MAVIK_PROGRAM_RECORD_ENTRIES_H_
#define MAVIK_PROGRAM_RECORD_ENTRIES_H_

#include <cstdint>

#include "store/block_list.h"

namespace mavik {

// The waiter's records are its "wait" entries followed by its "cron"
// entries, numbered from 1 in that order, each key's entries in the order
// the configuration gives them: adding cron records leaves every wait
// record's number, log line and counter as it was.

/// Where record k lies: entry n of key.
struct RecordEntry {
  const char* key = nullptr;
  std::int32_t n = 0;
  bool cron = false;
};

/// The number of records, wait and cron.
std::int32_t CountRecords(const BlockList& store);
/// Record k (from 1); with a k beyond the records, n beyond the key's entries.
RecordEntry EntryOfRecord(const BlockList& store, std::int32_t k);

}  // namespace mavik

#endif  // MAVIK_PROGRAM_RECORD_ENTRIES_H_
