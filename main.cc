// Mavik: a foreground event waiter. No arguments are read; the configuration
// is found by the program's own name.

#include "platform/native_platform.h"
#include "scheduler/driver.h"

int main(int /*argc*/, char** argv) {
  mavik::NativePlatform native(argv[0]);
  mavik::RunMavik(native.platform());
}
