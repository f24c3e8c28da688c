#include "mavik_config/quiet_platform.h"

#include <cstdlib>
#include <utility>

#include "platform/native_services.h"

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

QuietPlatform::QuietPlatform(const std::string& program_path, std::size_t heap_bytes)
    : heap(heap_bytes),
      clock_(MakeNativeClock()),
      settable_clock_(*clock_),
      path_(program_path),
      environment_(MakeNativeEnvironment()),
      read_files_(MakeNativeReadFiles()),
      judged_read_files_(*read_files_),
      platform_{&settable_clock_, &path_,   environment_.get(), &heap, &judged_read_files_,
                &log_files_,      &runner_, &terminal,          &end} {}

}  // namespace mavik
