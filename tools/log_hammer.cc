// log_hammer FILE WRITER COUNT: writes COUNT lines to FILE through the real
// log writer on the real platform, with the message "hammer WRITER line N"
// for N from 1 to COUNT, so that a test can check afterwards that every line
// of every writer arrived once and whole. For the tests only.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "logging/log_writer.h"
#include "platform/services.h"
#include "program/program.h"

int main(int argc, char** argv) {
  using namespace mavik;
  if (argc != 4) {
    std::fprintf(stderr, "usage: log_hammer FILE WRITER COUNT\n");
    return 2;
  }
  const std::string file = argv[1];
  const std::string writer = argv[2];
  const long count = std::strtol(argv[3], nullptr, 10);
  // The message field holds 20 characters; a longer one would be cut.
  if (file.empty() || file.size() > ShortString::kMax || writer.empty() || writer.size() > 3 ||
      count < 0 || count > 9999) {
    std::fprintf(stderr,
                 "log_hammer: FILE up to 255 characters, WRITER up to 3, "
                 "COUNT 0-9999\n");
    return 2;
  }

  const Services native = MakeNativeServices(argv[0]);
  Platform platform = native.View();
  Program program{platform};

  StartLogWriter(program);
  for (long n = 1; n <= count; ++n) {
    WriteLog(program, ShortString("hammer " + writer + " line " + std::to_string(n)),
             ShortString(file));
  }
  return 0;
}
