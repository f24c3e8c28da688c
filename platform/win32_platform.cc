/*
 * Creates the Win32 services and gathers plain pointers to them in one Platform, which is usable
 * only while this object lives.
 */
#include "platform/win32_platform.h"

#include "platform/win32.h"

namespace mavik {

// Members initialise in the header's order, not this list's: platform_ must stay declared last,
// since it copies pointers out of the others.
Win32Platform::Win32Platform(Clock* clock)
    : own_clock_(clock == nullptr ? MakeWin32Clock() : nullptr),
      program_path_(MakeWin32ProgramPath()),
      environment_(MakeWin32Environment()),
      read_files_(MakeWin32ReadFiles()),
      log_files_(MakeWin32LogFiles()),
      runner_(MakeWin32ProgramRunner()),
      end_(MakeWin32ProgramEnd()),
      terminal_(MakeWin32Terminal(*end_)),
      config_watch_(MakeWin32ConfigWatch()),
      platform_{clock == nullptr ? own_clock_.get() : clock,
                program_path_.get(),
                environment_.get(),
                &heap_,
                read_files_.get(),
                log_files_.get(),
                runner_.get(),
                terminal_.get(),
                end_.get(),
                "\r\n"} {
  // The braced list above leaves the watch out, so it is set by name.
  platform_.config_watch = config_watch_.get();
}

}  // namespace mavik
