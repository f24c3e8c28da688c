#ifndef MAVIK_PLATFORM_HANDLE_TABLE_WIN32_H_
#define MAVIK_PLATFORM_HANDLE_TABLE_WIN32_H_

#include <windows.h>

#include <vector>

namespace mavik {

/// The platform's int handles for Win32 HANDLEs: a handle is the index of
/// its slot, and a closed slot is taken again by the next opening.
template <typename Entry>
class HandleTable {
 public:
  int Add(Entry entry) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].handle == INVALID_HANDLE_VALUE) {
        slots_[i] = entry;
        return static_cast<int>(i);
      }
    }
    slots_.push_back(entry);
    return static_cast<int>(slots_.size() - 1);
  }

  /// The entry of an open handle, or nullptr.
  Entry* Find(int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= slots_.size()) return nullptr;
    Entry* entry = &slots_[static_cast<std::size_t>(handle)];
    return entry->handle == INVALID_HANDLE_VALUE ? nullptr : entry;
  }

  void Remove(int handle) {
    if (Entry* entry = Find(handle)) entry->handle = INVALID_HANDLE_VALUE;
  }

 private:
  std::vector<Entry> slots_;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_HANDLE_TABLE_WIN32_H_
