/*
 * Maps record numbers to store entries, counting the keys anew on each call.
 */
#include "program/record_entries.h"

#include "store/store.h"
#include "support/configuration_keys.h"

namespace mavik {

std::int32_t CountRecords(const BlockList& store) {
  return CountKey(store, kWaitKey) + CountKey(store, kCronKey);
}

RecordEntry EntryOfRecord(const BlockList& store, std::int32_t k) {
  const std::int32_t waits = CountKey(store, kWaitKey);
  if (k <= waits) return {kWaitKey, k, false};
  // With 3 wait entries, record 5 is cron entry 2.
  return {kCronKey, k - waits, true};
}

}  // namespace mavik
