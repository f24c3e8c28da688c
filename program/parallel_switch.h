#ifndef MAVIK_PROGRAM_PARALLEL_SWITCH_H_
#define MAVIK_PROGRAM_PARALLEL_SWITCH_H_

#include "program/program.h"
#include "support/short_string.h"

namespace mavik {

/// How many commands run side by side when the switch gives no number.
constexpr int kDefaultParallelRuns = 16;

/// The switch "parallel!": on when present, whatever its value; a value that
/// is a whole number is the cap on the commands running at once.
struct ParallelSwitch {
  bool on = false;
  int cap = 0;            // the cap the waiter keeps: from 1 to the platform's most
  bool numbered = false;  // the value is a whole number
  long long number = 0;   // that number, as written
};

/// Reads the switch from the store (its last entry's value); max is the
/// most the platform can hold side by side. A number below 1 or above max
/// is held to that range (mavik-config check calls it an error).
ParallelSwitch ReadParallelSwitch(Program& program, int max);
/// The same from the value's text.
ParallelSwitch ParallelSwitchOf(const ShortString& value, int max);

}  // namespace mavik

#endif  // MAVIK_PROGRAM_PARALLEL_SWITCH_H_
