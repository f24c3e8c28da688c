#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/error_text.h"

namespace mavik {

std::string ErrorText(int error) {
  int code = error < 0 ? -error : error;
  // The few failures the services give as errno values (see Win32Error);
  // every other number is Windows's own code.
  if (code == ENOENT || code == EEXIST) return std::strerror(code);
  if (code == EAGAIN) code = ERROR_SHARING_VIOLATION;
  char text[512];
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  std::string words(text, n);
  while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == ' ' ||
                            words.back() == '.')) {
    words.pop_back();
  }
  return words.empty() ? "Windows error " + std::to_string(code) : words;
}

}  // namespace mavik
