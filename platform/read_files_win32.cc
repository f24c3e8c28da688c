#include <windows.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/handle_table_win32.h"
#include "platform/read_files.h"
#include "platform/services.h"
#include "platform/win32.h"

namespace mavik {

namespace {

struct OpenFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
};

class Win32ReadFiles final : public ReadFiles {
 public:
  int OpenRead(const std::string& name) override {
    // Others may go on reading and writing it: a configuration is only read.
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      // A folder does not open as a file; say so, as POSIX does.
      DWORD attributes = GetFileAttributesA(name.c_str());
      if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return -EISDIR;
      }
      return Win32Error(error);
    }
    return files_.Add(OpenFile{handle});
  }

  int Describe(int handle, FileFacts& facts) override {
    OpenFile* file = files_.Find(handle);
    if (file == nullptr) return Win32Error(ERROR_INVALID_HANDLE);
    SetLastError(ERROR_SUCCESS);
    DWORD type = GetFileType(file->handle);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != ERROR_SUCCESS) {
      return Win32Error(GetLastError());
    }
    facts.kind = type == FILE_TYPE_DISK   ? FileFacts::Kind::kRegular
                 : type == FILE_TYPE_PIPE ? FileFacts::Kind::kFifo
                 : type == FILE_TYPE_CHAR ? FileFacts::Kind::kDevice
                                          : FileFacts::Kind::kOther;
    // Files here have access lists, not an owner and mode bits of this kind.
    facts.has_owner = false;
    return 0;
  }

  bool RunsAsRoot() override { return false; }

  long Read(int handle, void* buffer, std::size_t n) override {
    OpenFile* file = files_.Find(handle);
    if (file == nullptr) return Win32Error(ERROR_INVALID_HANDLE);
    DWORD want = n > 0x10000000 ? 0x10000000 : static_cast<DWORD>(n);
    DWORD got = 0;
    if (!ReadFile(file->handle, buffer, want, &got, nullptr)) {
      DWORD error = GetLastError();
      // A pipe whose writer has gone is at its end, like a file.
      if (error == ERROR_BROKEN_PIPE) return 0;
      return Win32Error(error);
    }
    return static_cast<long>(got);
  }

  bool AtEnd(int handle) override {
    OpenFile* file = files_.Find(handle);
    if (file == nullptr) return true;
    LARGE_INTEGER here{};
    LARGE_INTEGER size{};
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(file->handle, zero, &here, FILE_CURRENT) ||
        !GetFileSizeEx(file->handle, &size)) {
      return true;
    }
    return here.QuadPart >= size.QuadPart;
  }

  int Close(int handle) override {
    OpenFile* file = files_.Find(handle);
    if (file == nullptr) return Win32Error(ERROR_INVALID_HANDLE);
    HANDLE h = file->handle;
    files_.Remove(handle);
    return CloseHandle(h) ? 0 : Win32Error(GetLastError());
  }

 private:
  HandleTable<OpenFile> files_;
};

}  // namespace

// A read on Windows is not cut short by a stop; the end is not needed.
std::unique_ptr<ReadFiles> MakeNativeReadFiles(ProgramEnd& /*end*/) {
  return std::make_unique<Win32ReadFiles>();
}

}  // namespace mavik
