// Mavik: a foreground event waiter. The configuration is found by the
// program's own name; of the command line only "--version" or "--help",
// given alone, are read (they print and end before anything is read or
// run), and every other one is ignored.

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/services.h"
#include "scheduler/driver.h"
#include "support/version.h"

namespace {

constexpr const char* kHelp =
    "Usage: mavik            (or a symbolic link to it named after a setup)\n"
    "       mavik --version | --help\n"
    "\n"
    "Mavik reads the configuration named after the path it was started by\n"
    "(NAME.cf and NAME.cfg beside it), runs its start-up commands and then\n"
    "waits, running each wait record's command when its date-time pattern\n"
    "matches. ESC ends it, '?' lists the records; without a keyboard SIGUSR1\n"
    "lists them, SIGUSR2 reads the configuration again and SIGTERM ends it\n"
    "through its shutdown sequence.\n"
    "\n"
    "  --version  print the version and end\n"
    "  --help     print this text and end\n"
    "\n"
    "Any other command line is ignored. See mavik(1), mavik.cfg(5) and\n"
    "mavik-config(1).\n";

// True when the one argument asks for a text, which is then written.
bool AnsweredAlone(int argc, char** argv) {
  if (argc != 2) return false;
  const std::string version = std::string("mavik ") + mavik::kMavikVersion + "\n";
  const char* text = nullptr;
  if (std::strcmp(argv[1], "--version") == 0) text = version.c_str();
  if (std::strcmp(argv[1], "--help") == 0) text = kHelp;
  if (text == nullptr) return false;
  std::fputs(text, stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnsweredAlone(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
  const mavik::Services native = mavik::MakeNativeServices(argv[0]);
  mavik::Platform platform = native.View();
  mavik::RunMavik(platform);
}
