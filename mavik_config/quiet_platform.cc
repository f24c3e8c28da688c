#include "mavik_config/quiet_platform.h"

#include <cstdlib>
#include <utility>

#include "platform/services.h"

namespace mavik {

void HandedEnd::Terminate(int code) {
  // Taken out first: on_end may set on_end again while it runs, and a stop
  // inside it must not run it twice.
  const std::function<void(int)> handler = std::move(on_end);
  on_end = nullptr;
  if (handler) handler(code);
  std::exit(code);
}

DateReading SettableClock::Date() {
  if (!fixed) return real_.Date();
  DateReading date;
  date.year = moment.year;
  date.month = moment.month;
  date.day = moment.day;
  return date;
}

TimeReading SettableClock::Time() {
  if (!fixed) return real_.Time();
  return {moment.hour, moment.minute, moment.second, moment.hundredths, moment.hundredths * 10};
}

namespace {

// The real services that the readers use as the waiter would.
Services RealPart(HandedEnd& end) {
  Services s;
  s.clock = MakeNativeClock();
  s.environment = MakeNativeEnvironment();
  s.read_files = MakeNativeReadFiles(end);
  return s;
}

}  // namespace

QuietPlatform::QuietPlatform(const std::string& program_path, std::size_t heap_bytes)
    : heap(heap_bytes),
      native_(RealPart(end)),
      settable_clock_(*native_.clock),
      judged_read_files_(*native_.read_files),
      platform_(native_.View()) {
  platform_.clock = &settable_clock_;
  platform_.program_path = program_path;
  platform_.heap = &heap;
  platform_.read_files = &judged_read_files_;
  platform_.log_files = &log_files_;
  platform_.runner = &runner_;
  platform_.terminal = &terminal;
  platform_.end = &end;
}

}  // namespace mavik
