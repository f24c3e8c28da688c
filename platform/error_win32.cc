#include <windows.h>

#include <cerrno>

#include "platform/win32.h"

namespace mavik {

int Win32Error(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return -ENOENT;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return -EAGAIN;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return -EEXIST;
    case ERROR_SUCCESS:
      return -EIO;  // a failure that left no code still fails
    default:
      return -static_cast<int>(code);
  }
}

}  // namespace mavik
