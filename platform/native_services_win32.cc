// What the Win32 set has of its own beyond its services.

#include <windows.h>

#include "platform/services.h"

namespace mavik {

// The system's own, as on DOS.
std::string_view NativeLineEnd() { return "\r\n"; }

bool StandardOutputDrawsUnicode() {
  // A console shows the drawing only in the UTF-8 code page.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0 &&
         GetConsoleOutputCP() == CP_UTF8;
}

}  // namespace mavik
