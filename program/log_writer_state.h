#ifndef MAVIK_PROGRAM_LOG_WRITER_STATE_H_
#define MAVIK_PROGRAM_LOG_WRITER_STATE_H_

#include <cstdint>

namespace mavik {

/// What the log writer keeps from one line to the next.
struct LogWriterState {
  std::uint32_t random_state = 1;  // the generator of its pauses
  int stop_retry_ms = 0;           // its pauses since a stop came
};

}  // namespace mavik

#endif  // MAVIK_PROGRAM_LOG_WRITER_STATE_H_
