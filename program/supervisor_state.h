#ifndef MAVIK_PROGRAM_SUPERVISOR_STATE_H_
#define MAVIK_PROGRAM_SUPERVISOR_STATE_H_

#include <cstdint>
#include <string>

namespace mavik {

/// What the program keeps of what it told its supervisor.
struct SupervisorState {
  bool ready = false;  // told once the begin is logged
  // The watchdog: its interval (asked once), and when the loop last said it
  // was alive, in ns of the wall clock.
  bool watchdog_asked = false;
  std::int64_t watchdog_ms = 0;
  std::int64_t last_alive_ns = 0;
  bool alive_told = false;
  int commands_running = 0;  // the watchdog is off while one runs
  std::string status;        // the last STATUS= told
};

}  // namespace mavik

#endif  // MAVIK_PROGRAM_SUPERVISOR_STATE_H_
