#ifndef MAVIK_MAVIK_CONFIG_PROBLEM_ORDER_H_
#define MAVIK_MAVIK_CONFIG_PROBLEM_ORDER_H_

#include <vector>

#include "mavik_config/check.h"
#include "mavik_config/waiter_reading.h"

namespace mavik {

/// Puts the problems in the order of the files as the waiter read them and
/// of the lines (or offsets) in each; a file's own problems before its
/// lines', those of no file last. Problems at one place keep their order;
/// one told again word for word (of a file read twice) is dropped.
void SortProblems(std::vector<Problem>& problems, const std::vector<FileRead>& files);

}  // namespace mavik

#endif  // MAVIK_MAVIK_CONFIG_PROBLEM_ORDER_H_
