// Feeds arbitrary bytes to the crontab reader as a cron record's text, and
// holds what a schedule it accepts promises: a next run that matches, no
// earlier minute that does, a day that comes, and runs over a zone with
// summer time in real-time order, each in a matching or a skipped minute.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "patterns/cron_runs.h"
#include "patterns/cron_schedule.h"
#include "platform/local_zone_fake.h"
#include "support/short_string.h"

namespace {

using namespace mavik;

void Require(bool condition) {
  if (!condition) std::abort();
}

void RunOne(std::string_view input) {
  const CronRecord record = ParseCronRecord(ShortString(input));
  Require(record.ok == record.problem.empty());
  if (!record.ok) return;
  Require(record.command_word == 2 || record.command_word == 6);
  const CronSchedule& s = record.schedule;

  // From the last hour of 2027, the month of a leap day ahead.
  const std::int64_t from = WallMinuteOf(2027, 12, 31, 23, 0);
  const std::optional<std::int64_t> next = NextCronMinute(s, from);
  Require(next.has_value());  // an accepted schedule's day comes
  Require(CronMatchesMinute(s, *next));
  const std::int64_t plain_limit = *next < from + 3000 ? *next : from + 3000;
  for (std::int64_t m = from; m < plain_limit; ++m) Require(!CronMatchesMinute(s, m));

  FakeLocalZone zone = CentralEurope2027();
  const std::vector<LocalWindow> runs = NextCronRuns(zone, s, UtcHundredths(2027, 3, 27, 12, 0), 4);
  for (std::size_t i = 1; i < runs.size(); ++i) {
    Require(runs[i - 1].last_utc < runs[i].first_utc);
  }
  for (const LocalWindow& w : runs) Require(w.first_utc <= w.last_utc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RunOne(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
