// Mavik: a foreground event waiter. No arguments are read; the configuration
// is found by the program's own name.

#include "platform/services.h"
#include "scheduler/driver.h"

int main(int /*argc*/, char** argv) {
  const mavik::Services native = mavik::MakeNativeServices(argv[0]);
  mavik::Platform platform = native.View();
  mavik::RunMavik(platform);
}
