#include "mavik_config/nothing_to_wait_for.h"

#include <string>

namespace mavik {

std::optional<Problem> NothingToWaitFor(const ReadingRecord& record, const MainFiles& main,
                                        std::int32_t records) {
  if (records > 0) return std::nullopt;
  // The text main file where it was read, else the compiled one read alone;
  // a main file that could not be read is told of already.
  std::string place;
  for (const FileRead& f : record.files) {
    if (f.error != 0) continue;
    if (!f.compiled && f.name == main.text) {
      place = f.name;
      break;
    }
    if (f.compiled && f.name == main.compiled && place.empty()) place = f.name;
  }
  if (place.empty()) return std::nullopt;
  const std::string what = record.entries.empty() ? "the configuration is empty"
                                                  : "the configuration has no wait or cron record";
  return Problem{false, place, "",
                 what +
                     ": the waiter has nothing to wait for; it says \"? Mavik: records not "
                     "found!\" and ends at once"};
}

}  // namespace mavik
