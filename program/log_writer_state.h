#ifndef MAVIK_PROGRAM_LOG_WRITER_STATE_H_
#define MAVIK_PROGRAM_LOG_WRITER_STATE_H_

#include <cstdint>
#include <set>
#include <string>

namespace mavik {

/// What the log writer keeps from one line to the next.
struct LogWriterState {
  std::uint32_t random_state = 1;  // the generator of its pauses
  int stop_retry_ms = 0;           // its pauses since a stop came
  // ESC, a shutdown action or the shutdown sequence: the program is on its
  // way out, and refused openings wait as under a stop.
  bool ending = false;
  std::set<std::string> reasons_told;  // log files whose failure was named
};

}  // namespace mavik

#endif  // MAVIK_PROGRAM_LOG_WRITER_STATE_H_
