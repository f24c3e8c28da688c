// Mavik: a foreground event waiter. No arguments are read; the configuration
// is found by the program's own name.

#include "platform/posix_platform.h"
#include "scheduler/driver.h"

int main(int /*argc*/, char** argv) {
  mavik::PosixPlatform posix(argv[0]);
  mavik::RunMavik(posix.platform());
}
