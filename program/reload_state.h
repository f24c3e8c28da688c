#ifndef MAVIK_PROGRAM_RELOAD_STATE_H_
#define MAVIK_PROGRAM_RELOAD_STATE_H_

#include "support/short_string.h"

namespace mavik {

/// What the waiter keeps between reloads of its configuration.
struct ReloadState {
  // While a reload reads, the readers show, log and run nothing, and a
  // failure is noted here instead of ending the program: the running
  // configuration stays.
  bool reading = false;
  bool failed = false;
  ShortString failed_file;
  ShortString failure;  // why, in a few words
  // Which main files were there when the running configuration was read: one
  // of them gone at a reload is a reason to refuse it.
  bool compiled_main_there = false;
  bool text_main_there = false;
  ShortString text_main_required;  // its name while a reload reads, if there
  // Passes left before a change the watch saw is taken; -1 when none waits.
  int settle_passes = -1;
  bool watching = false;
  bool watch_failed = false;  // told on the screen already
};

}  // namespace mavik

#endif  // MAVIK_PROGRAM_RELOAD_STATE_H_
