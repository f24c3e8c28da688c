/*
 * Reports changes to a set of files, using folder notifications as the first sign and the files'
 * own states to decide. Watch opens a notification for each folder where a file is named or its
 * links lead, and hands the handles to the wait set, if there is one. TakeChange polls and rearms
 * those handles, and asks files_ for a change only after a signal or when a first look is due.
 */
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/config_watch.h"
#include "platform/services.h"
#include "platform/wait_set.h"
#include "platform/watched_files.h"
#include "platform/win32.h"

namespace mavik {

namespace {

// What a file is now, as far as a change to it goes.
struct FileState {
  bool there = false;
  ULONGLONG size = 0;
  ULONGLONG written = 0;
  ULONGLONG created = 0;
  std::string resolved;

  bool operator==(const FileState& other) const {
    return there == other.there && size == other.size && written == other.written &&
           created == other.created && resolved == other.resolved;
  }
};

// Widened before the shift, since a 32-bit value can't be shifted by 32: Join(1, 5) is 4294967301.
ULONGLONG Join(DWORD high, DWORD low) { return (static_cast<ULONGLONG>(high) << 32) | low; }

// The path with every link on the way resolved, or empty.
std::string Resolved(const std::string& name) {
  // Access 0 asks for no reading or writing, and full sharing lets others save or rename
  // meanwhile. Backup semantics let a folder be opened too.
  HANDLE handle =
      CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::string();
  char buffer[MAX_PATH * 2];
  const DWORD n = GetFinalPathNameByHandleA(handle, buffer, sizeof buffer, FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  // With too small a buffer, n is the size needed and the buffer holds no usable path.
  if (n == 0 || n >= sizeof buffer) return std::string();
  std::string path(buffer, n);
  // "\\?\C:\cfg\a.cfg" becomes "C:\cfg\a.cfg", so its folder can match one named plainly and isn't
  // watched twice.
  if (path.rfind("\\\\?\\", 0) == 0) path.erase(0, 4);
  return path;
}

FileState StateOf(const std::string& name) {
  FileState state;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data)) return state;
  state.there = true;
  state.size = Join(data.nFileSizeHigh, data.nFileSizeLow);
  state.written = Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
  state.created = Join(data.ftCreationTime.dwHighDateTime, data.ftCreationTime.dwLowDateTime);
  state.resolved = Resolved(name);
  return state;
}

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  // A root keeps its slash: "C:\a.cfg" gives "C:\", as "C:" alone would mean the current folder of
  // that drive.
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

constexpr DWORD kNotifyFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

class Win32ConfigWatch final : public ConfigWatch {
 public:
  explicit Win32ConfigWatch(WaitSet* waits) : waits_(waits) {}
  ~Win32ConfigWatch() override { Stop(); }

  void NoteRead(const std::string& file) override { files_.Note(file); }

  int Watch(const std::vector<std::string>& files) override {
    // The same files again (after a reload) keep their notifications, so a
    // change since the last look is still pending in them.
    const bool same = files == files_.files() && !watch_handles.empty();
    files_.Follow(files);
    // When kept, the loop below adds only folders not yet held, such as one that failed to open
    // before.
    if (!same) CloseNotifications();
    int error = -ENOENT;
    for (const std::string& file : files_.files()) {
      const std::string resolved = Resolved(file);
      for (const std::string& folder :
           {FolderOf(file), resolved.empty() ? std::string() : FolderOf(resolved)}) {
        if (folder.empty()) continue;
        bool seen = false;
        for (const std::string& f : folders_) seen = seen || f == folder;
        if (seen) continue;
        HANDLE handle = FindFirstChangeNotificationA(folder.c_str(), FALSE, kNotifyFilter);
        if (handle == INVALID_HANDLE_VALUE) {
          error = -Win32Error(GetLastError());
          continue;
        }
        watch_handles.push_back(handle);
        folders_.push_back(folder);
      }
    }
    HandOver();
    // One open folder is enough for success; otherwise the last failure is returned, or -ENOENT if
    // no open was tried.
    return watch_handles.empty() ? error : 0;
  }

  bool TakeChange() override {
    if (watch_handles.empty()) return false;
    // A first look compares even without a signal, which catches a change made between NoteRead
    // and Watch.
    bool events = files_.TakeFirstLook();
    for (HANDLE handle : watch_handles) {
      if (WaitForSingleObject(handle, 0) != WAIT_OBJECT_0) continue;
      events = true;
      // Rearmed before the files are compared, so a later write signals again. The loop doesn't
      // stop early, or other signalled handles would stay signalled.
      FindNextChangeNotification(handle);
    }
    return events && files_.Changed();
  }

  void Stop() override {
    CloseNotifications();
    files_.Clear();
  }

 private:
  void CloseNotifications() {
    for (HANDLE handle : watch_handles) FindCloseChangeNotification(handle);
    watch_handles.clear();
    folders_.clear();
    // Hands over an empty list, so the wait set isn't left with closed handles.
    HandOver();
  }

  // The wait sleeps on the notifications too.
  void HandOver() {
    if (waits_ == nullptr) return;
    std::vector<std::intptr_t> objects;
    for (HANDLE handle : watch_handles) objects.push_back(reinterpret_cast<std::intptr_t>(handle));
    waits_->SetSource(WaitSource::kConfigWatch, std::move(objects));
  }

  // Must outlive this object, whose destructor still calls it through Stop.
  WaitSet* waits_;  // where the notifications are handed, if anywhere
  std::vector<HANDLE> watch_handles;

  WatchedFiles<FileState> files_{StateOf};
  std::vector<std::string> folders_;  // one for each of watch_handles
};

}  // namespace

std::unique_ptr<ConfigWatch> MakeNativeConfigWatch(WaitSet& waits) {
  return std::make_unique<Win32ConfigWatch>(&waits);
}

// With no wait set, a change wakes nothing and is found only by calling TakeChange.
std::unique_ptr<ConfigWatch> MakeNativeConfigWatch() {
  return std::make_unique<Win32ConfigWatch>(nullptr);
}

}  // namespace mavik
