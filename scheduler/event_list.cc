/*
 * Writes the event list to the report: a head, a row for the present moment, one row per record,
 * then a status line and an empty line. A row joins the record's text from the store with its
 * counter from the scheduler state, both looked up by the same number, counted from 1. The
 * scheduler state is only read here.
 */
#include "scheduler/event_list.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "logging/log_fan_out.h"
#include "program/console.h"
#include "program/record_entries.h"
#include "program/store_access.h"
#include "store/block_list.h"
#include "support/configuration_keys.h"
#include "support/fields.h"

namespace mavik {

namespace {

constexpr std::size_t kShownText = 70;

std::int32_t CountOf(const SchedulerState& scheduler, std::int32_t k) {
  const std::uint8_t* counter = Get(scheduler.run_counters, k);
  // The list at start comes before any counter exists when there are no
  // records; a record without its counter shows 0.
  if (counter == nullptr) return 0;
  std::int32_t count;
  // The block hands out plain bytes, so the count is copied rather than read through a cast
  // pointer, which might be misaligned.
  std::memcpy(&count, counter, sizeof count);
  return count;
}

std::string RightAligned(std::int32_t value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace

void WriteListOfEvents(Program& program, const SchedulerState& scheduler) {
  // 60 + 16 = 76 dashes, as wide as the head line below.
  const std::string rule = std::string(60, '-') + std::string(16, '-');
  ReportWriteLine(program,
                  "-[?]-------- INFORMATION. Now waiting for events: ----------"
                  "----------------");
  ReportWriteLine(program, "#  Cld  Date         Time        Command with all atributes");
  ReportWriteLine(program, rule);
  ReportWriteLine(program, (ShortString(" 0 ???? ") + NowStamp(program) +
                            " >>>ACTIVE NOW<<< (WriteListOfEvents event)")
                               .view());

  const std::int32_t n = CountRecords(program.store);
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t count = CountOf(scheduler, k);
    const RecordEntry entry = EntryOfRecord(program.store, k);
    ShortString text = GetValue(program, entry.key, entry.n);
    // Measured after expansion: 70 characters stay whole, while 71 become the first 67 and three
    // dots.
    if (text.size() > kShownText) {
      text.Truncate(kShownText - 3);
      text += "...";
    }
    // Record 2 with count 3 begins " 2    3 "; a wider number pushes the rest right instead of
    // being cut.
    std::string row = RightAligned(k, 2);
    row += ' ';
    row += FormatNumber(count, 4, 0, false).view();
    row += ' ';
    row += text.view();
    ReportWriteLine(program, row);
  }

  ReportWriteLine(program, rule);
  LogToAll(program, ": Writing list");
  const bool once = CountKey(program, kOnceKey) > 0;
  const bool after_list = CountKey(program, kListAfterKey) > 0;
  // The second blank after "enabled," makes both ONCE texts 20 characters long.
  ReportWriteLine(program, (ShortString("Started ") + scheduler.start_stamp + " " +
                            (once ? "ONCE mode enabled,  " : "ONCE mode disabled, ") +
                            (after_list ? "AFTERLIST mode enabled" : "AFTERLIST mode disabled"))
                               .view());
  ReportWriteLine(program, "");
}

}  // namespace mavik
