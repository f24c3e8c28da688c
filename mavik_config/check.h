#ifndef MAVIK_MAVIK_CONFIG_CHECK_H_
#define MAVIK_MAVIK_CONFIG_CHECK_H_

#include <string>
#include <vector>

#include "mavik_config/quiet_platform.h"
#include "mavik_config/waiter_reading.h"
#include "program/program.h"

namespace mavik {

struct Problem {
  bool error = false;
  std::string place;  // "FILE:LINE", "FILE@OFFSET", or a file name alone
  std::string entry;  // KEY=value as stored, when one entry is meant
  std::string message;
};

/// What check reports: the files read, the heap, the problems.
struct CheckReport {
  std::string program_path;
  std::vector<FileRead> files;
  std::size_t heap_used = 0;
  std::size_t heap_capacity = 0;
  int stop_code = 0;  // the waiter's exit code when reading stopped, else 0
  std::vector<Problem> problems;

  int Errors() const;
  int Warnings() const;
  /// 0 nothing to report, 1 warnings only, 2 an error.
  int ExitCode() const;
};

/// Looks at the configuration the program holds now (read by ReadAsWaiter, or
/// stopped part way with stop_code) and names every problem it finds.
CheckReport CheckConfiguration(Program& program, QuietPlatform& quiet, const ReadingRecord& record,
                               const std::string& program_path, int stop_code);

std::string CheckText(const CheckReport& report);
std::string CheckJson(const CheckReport& report);

/// The known key nearest to an unknown one, when it is close; else empty.
std::string NearestKey(const std::string& key);

}  // namespace mavik

#endif  // MAVIK_MAVIK_CONFIG_CHECK_H_
