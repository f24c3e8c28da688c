#ifndef MAVIK_MAVIK_CONFIG_NOTHING_TO_WAIT_FOR_H_
#define MAVIK_MAVIK_CONFIG_NOTHING_TO_WAIT_FOR_H_

#include <cstdint>
#include <optional>

#include "mavik_config/check.h"
#include "mavik_config/waiter_reading.h"

namespace mavik {

/// A configuration that was read but gives the waiter nothing to wait for
/// (no entry at all, or no wait or cron record among them), told at its
/// main file; nullopt when it has a record or no main file was read.
std::optional<Problem> NothingToWaitFor(const ReadingRecord& record, const MainFiles& main,
                                        std::int32_t records);

}  // namespace mavik

#endif  // MAVIK_MAVIK_CONFIG_NOTHING_TO_WAIT_FOR_H_
