#ifndef MAVIK_PLATFORM_CONFIG_WATCH_H_
#define MAVIK_PLATFORM_CONFIG_WATCH_H_

#include <string>
#include <vector>

namespace mavik {

/// Watches the configuration files for changes, by their folders: a file
/// saved by renaming a new one over it, a symbolic link swapped to a new
/// folder, and a file that appears are all seen, as is a write in place. A
/// change to another file of the same folder is not one. The wait between
/// passes is woken by a change (Linux: the watch's descriptor is in its poll
/// set; Windows: the change notifications are among its handles), so the
/// watch costs nothing while nothing changes.
class ConfigWatch {
 public:
  virtual ~ConfigWatch() = default;
  /// Notes how the file is now, just before a reader opens it: the next
  /// Watch starts from this, so a change made after the read (while the
  /// start-up commands run, say) is a change.
  virtual void NoteRead(const std::string& file) = 0;
  /// Watches these files from now on, in place of those before: for each,
  /// its folder as named and the folder it resolves to. Each file is taken
  /// as it was noted since the last Watch, else as last seen by the watch,
  /// else as it is now. 0, or -errno when no folder at all could be watched.
  virtual int Watch(const std::vector<std::string>& files) = 0;
  /// True when one of the files has changed since the last call (or since
  /// Watch took it): a different file now stands under its name, its size
  /// or time of change moved, or it appeared or went. Never blocks.
  virtual bool TakeChange() = 0;
  /// Watches nothing any more.
  virtual void Stop() = 0;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_CONFIG_WATCH_H_
