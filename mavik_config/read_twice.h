#ifndef MAVIK_MAVIK_CONFIG_READ_TWICE_H_
#define MAVIK_MAVIK_CONFIG_READ_TWICE_H_

#include <vector>

#include "mavik_config/check.h"
#include "mavik_config/waiter_reading.h"

namespace mavik {

/// What the waiter reads more than once, so that its wait records fire more
/// than once: a file included or loaded twice, or by itself; a compiled main
/// file that holds the text main file's entries (the compiled file made from
/// it, beside it); the same wait or cron record from two files.
std::vector<Problem> ReadTwiceProblems(const ReadingRecord& record, const MainFiles& main);

}  // namespace mavik

#endif  // MAVIK_MAVIK_CONFIG_READ_TWICE_H_
