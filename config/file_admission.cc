#include "config/file_admission.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "config/quiet_read.h"
#include "platform/config_watch.h"
#include "platform/device_names.h"
#include "platform/error_text.h"
#include "program/console.h"
#include "program/exit_path.h"

namespace mavik {

namespace {

constexpr std::uint32_t kGroupWrite = 020;
constexpr std::uint32_t kOthersWrite = 002;

std::string FileLine(const ShortString& name, bool compiled, std::string_view what) {
  std::string line = compiled ? "Compiled configuration file " : "Configuration file ";
  line += name.view();
  line += ": ";
  line += what;
  line += '\a';
  return line;
}

void TellOpened(ReadObserver* observer, const ShortString& name, bool compiled, int error) {
  if (observer != nullptr) observer->FileOpened(name, compiled, error);
}

// A main file that is there is meant to be read: going on without it would
// run an empty setup and end as if all were well.
// A reload refuses the new configuration instead, silently, and its reader
// goes on as for a file that does not open.
int StartStop(Program& program, ReadObserver* observer, const ShortString& name, bool compiled,
              int error, std::string_view what, int code) {
  if (QuietReadFails(program, name, ShortString(what))) return error;
  TellOpened(observer, name, compiled, error);
  ScreenWriteLine(program, FileLine(name, compiled, what), LineKind::kError);
  ScreenWriteLine(program, "Program terminated\a", LineKind::kError);
  ExitProgram(program, code);
}

std::string KindWords(FileFacts::Kind kind) {
  switch (kind) {
    case FileFacts::Kind::kFifo:
      return "a FIFO";
    case FileFacts::Kind::kDevice:
      return "a device";
    case FileFacts::Kind::kRegular:
    case FileFacts::Kind::kOther:
      break;
  }
  return "a special file";
}

// Not a regular file: never read. A main file stops the start; a further one
// is passed over as one that does not open.
int Refuse(Program& program, ReadObserver* observer, const ShortString& name, bool compiled,
           ConfigFileRole role, const std::string& kind, int error) {
  const std::string what = kind + ", not a regular file";
  if (observer != nullptr) observer->FileRefused(name, compiled, kind);
  if (role == ConfigFileRole::kMain) {
    return StartStop(program, observer, name, compiled, error, what + "; cannot be read.",
                     kUnreadableConfigurationCode);
  }
  if (!ReadingQuietly(program)) {
    ScreenWriteLine(program, FileLine(name, compiled, what + "; not read."), LineKind::kWarning);
  }
  return error;
}

std::string OwnerWords(const FileFacts& facts) {
  std::string owner =
      facts.owner_name.empty() ? "uid " + std::to_string(facts.owner) : facts.owner_name;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(facts.mode & 07777));
  return "owner " + owner + ", mode " + mode;
}

}  // namespace

std::string UnsafeReason(const FileFacts& facts) {
  if (!facts.has_owner) return std::string();
  std::string why;
  const auto add = [&why](const char* part) {
    why += (why.empty() ? "" : ", ") + std::string(part);
  };
  if (facts.owner != 0) add("not root's");
  if ((facts.mode & kGroupWrite) != 0) add("writable by its group");
  if ((facts.mode & kOthersWrite) != 0) add("writable by others");
  if (why.empty()) return why;
  return why + " (" + OwnerWords(facts) + ")";
}

int OpenConfigFile(Program& program, const ShortString& name, bool compiled, ConfigFileRole role,
                   ReadObserver* observer) {
  CheckBreak(program);
  if (QuietReadFailed(program)) return -EINTR;
  // Noted before the open, so whatever changes after it, even while the
  // file is read, is a change to the watch.
  if (ConfigWatch* watch = program.platform.config_watch) watch->NoteRead(name.str());
  ReadFiles& files = *program.platform.read_files;
  const int handle = files.OpenRead(name.str());
  if (handle == -EISDIR) {
    return Refuse(program, observer, name, compiled, role, "a directory", handle);
  }
  if (handle < 0) {
    if (role == ConfigFileRole::kMain && handle != -ENOENT) {
      return StartStop(program, observer, name, compiled, handle,
                       "cannot be read: " + ErrorText(handle) + ".", kUnreadableConfigurationCode);
    }
    return handle;
  }

  FileFacts facts;
  const int described = files.Describe(handle, facts);
  if (described < 0) {
    files.Close(handle);
    if (role == ConfigFileRole::kMain) {
      return StartStop(program, observer, name, compiled, described,
                       "cannot be read: " + ErrorText(described) + ".",
                       kUnreadableConfigurationCode);
    }
    return described;
  }
  // The DOS device names are devices on purpose (nul reads as empty).
  if (facts.kind != FileFacts::Kind::kRegular && DeviceNameOf(name.str()) == DeviceName::kNone) {
    files.Close(handle);
    return Refuse(program, observer, name, compiled, role, KindWords(facts.kind), -ENODEV);
  }

  // Judged on the file as opened, so a link is judged by what it leads to.
  const std::string unsafe = UnsafeReason(facts);
  if (!unsafe.empty()) {
    // Run as another user, a file of its own or of root that no one else
    // can write is no concern of that user's.
    const bool others_can_change = (facts.mode & (kGroupWrite | kOthersWrite)) != 0 ||
                                   (facts.owner != 0 && !facts.owner_is_self);
    if (observer != nullptr && (files.RunsAsRoot() || others_can_change)) {
      observer->FileUnsafe(name, compiled, unsafe);
    }
    if (files.RunsAsRoot()) {
      files.Close(handle);
      return StartStop(program, observer, name, compiled, -EPERM, unsafe + "; not read as root.",
                       kUnsafeConfigurationCode);
    }
  }
  return handle;
}

}  // namespace mavik
