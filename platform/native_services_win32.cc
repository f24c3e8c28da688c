#include <windows.h>

#include "platform/native_services.h"
#include "platform/win32.h"

namespace mavik {

std::unique_ptr<Clock> MakeNativeClock() { return MakeWin32Clock(); }
std::unique_ptr<Environment> MakeNativeEnvironment() { return MakeWin32Environment(); }
std::unique_ptr<ReadFiles> MakeNativeReadFiles() { return MakeWin32ReadFiles(); }
std::unique_ptr<LocalZone> MakeNativeLocalZone() { return MakeWin32LocalZone(); }

bool StandardOutputDrawsUnicode() {
  // A console shows the drawing only in the UTF-8 code page.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0 &&
         GetConsoleOutputCP() == CP_UTF8;
}

}  // namespace mavik
