// Log files on Windows: the DOS share mode itself. A writer holds the file
// open with FILE_SHARE_READ only from its opening to its closing, so a second
// writer is refused with a sharing violation and goes through the retry loop.

#include <windows.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/device_names.h"
#include "platform/handle_table_win32.h"
#include "platform/log_files.h"
#include "platform/services.h"
#include "platform/win32.h"

namespace mavik {

namespace {

struct OpenLog {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool device = false;
};

HANDLE OpenDevice(const char* name) {
  return CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

// The console, or standard error when there is none: a copy of the handle,
// so that closing the log leaves standard error open.
HANDLE OpenConsole() {
  HANDLE console = OpenDevice("CONOUT$");
  if (console != INVALID_HANDLE_VALUE) return console;
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (error == nullptr || error == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), error, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return INVALID_HANDLE_VALUE;
  }
  return copy;
}

class Win32LogFiles final : public LogFiles {
 public:
  int OpenAppend(const std::string& name) override {
    if (name.find('\0') != std::string::npos) return -EINVAL;
    switch (DeviceNameOf(name)) {
      case DeviceName::kConsole:
        return Remember(OpenConsole(), true);
      case DeviceName::kNull:
        return Remember(OpenDevice("NUL"), true);
      case DeviceName::kNone:
        break;
    }
    // Read and write access, others may only read: a second writer is
    // refused (ERROR_SHARING_VIOLATION), a missing file too (no creation).
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Win32Error(GetLastError());
    // What the handle is, not what the name looked like, decides.
    return Remember(handle, GetFileType(handle) != FILE_TYPE_DISK);
  }

  int Create(const std::string& name) override {
    if (name.find('\0') != std::string::npos) return -EINVAL;
    // A device that did not open is not made into a file of that name.
    if (DeviceNameOf(name) != DeviceName::kNone) return -ENODEV;
    // CREATE_NEW: a file that another writer made meanwhile is never
    // replaced (ERROR_FILE_EXISTS); it is appended to instead.
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Win32Error(GetLastError());
    return Remember(handle, GetFileType(handle) != FILE_TYPE_DISK);
  }

  bool IsDevice(int handle) override {
    OpenLog* log = logs_.Find(handle);
    return log != nullptr && log->device;
  }

  long Size(int handle) override {
    OpenLog* log = logs_.Find(handle);
    if (log == nullptr) return Win32Error(ERROR_INVALID_HANDLE);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(log->handle, &size)) return Win32Error(GetLastError());
    return static_cast<long>(size.QuadPart);
  }

  long ReadAt(int handle, char* buffer, std::size_t n, long offset) override {
    OpenLog* log = logs_.Find(handle);
    if (log == nullptr) return Win32Error(ERROR_INVALID_HANDLE);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = 0;
    DWORD got = 0;
    if (!ReadFile(log->handle, buffer, static_cast<DWORD>(n), &got, &at)) {
      DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) return 0;
      return Win32Error(error);
    }
    return static_cast<long>(got);
  }

  int Truncate(int handle, long size) override {
    OpenLog* log = logs_.Find(handle);
    if (log == nullptr) return Win32Error(ERROR_INVALID_HANDLE);
    LARGE_INTEGER at{};
    at.QuadPart = size;
    if (!SetFilePointerEx(log->handle, at, nullptr, FILE_BEGIN) || !SetEndOfFile(log->handle)) {
      return Win32Error(GetLastError());
    }
    return 0;
  }

  int Write(int handle, std::string_view bytes) override {
    OpenLog* log = logs_.Find(handle);
    if (log == nullptr) return Win32Error(ERROR_INVALID_HANDLE);
    if (!log->device) {
      // Nobody else writes while we hold the file, so the end found now is
      // the end the line goes to.
      LARGE_INTEGER zero{};
      if (!SetFilePointerEx(log->handle, zero, nullptr, FILE_END)) {
        return Win32Error(GetLastError());
      }
    }
    // One WriteFile carries the line; the loop only finishes what a nearly
    // full disk or a pipe cut short.
    while (!bytes.empty()) {
      DWORD put = 0;
      if (!WriteFile(log->handle, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr)) {
        return Win32Error(GetLastError());
      }
      if (put == 0) return Win32Error(ERROR_WRITE_FAULT);
      bytes.remove_prefix(put);
    }
    return 0;
  }

  int Close(int handle) override {
    OpenLog* log = logs_.Find(handle);
    if (log == nullptr) return Win32Error(ERROR_INVALID_HANDLE);
    HANDLE h = log->handle;
    logs_.Remove(handle);
    return CloseHandle(h) ? 0 : Win32Error(GetLastError());
  }

 private:
  int Remember(HANDLE handle, bool device) {
    if (handle == INVALID_HANDLE_VALUE) return Win32Error(GetLastError());
    return logs_.Add(OpenLog{handle, device});
  }

  HandleTable<OpenLog> logs_;
};

}  // namespace

std::unique_ptr<LogFiles> MakeNativeLogFiles() { return std::make_unique<Win32LogFiles>(); }

}  // namespace mavik
