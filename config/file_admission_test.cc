// How start-up admits its files: what is not a regular file, a main file
// that is there but cannot be read, a file that root must not trust, and a
// stop signal while the files are read.

#include "config/file_admission.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/startup.h"
#include "platform/error_text.h"
#include "tests/test_program.h"
#include "tests/test_texts.h"

namespace mavik {
namespace {

using Texts = std::vector<std::string>;

constexpr char kMainCf[] = "/opt/mavik/mavik.cf";
constexpr char kMainCfg[] = "/opt/mavik/mavik.cfg";

// The compiled main file names the log and a line for the end, so that the
// shutdown sequence shows itself even when the text main file stops the
// start; the text main file includes one file and loads another.
struct Start {
  Start() {
    t.log_files.files["x.log"] = "";
    Cfg(kMainCf) = CompiledPair("LOGFILE", "x.log") + CompiledPair("BYE.ECHO", "bye");
    Cfg(kMainCfg) = "include=inc.cfg\nload=data.cf\necho=started\n";
    Cfg("inc.cfg") = "echo=inc\n";
    Cfg("data.cf") = CompiledPair("ECHO", "data");
  }
  std::string& Cfg(const std::string& name) { return t.read_files.files[name]; }
  FileFacts& Facts(const std::string& name) { return t.read_files.facts[name]; }
  void Kind(const std::string& name, FileFacts::Kind kind) { Facts(name).kind = kind; }
  void OpenFails(const std::string& name, int error) { t.read_files.open_errors[name] = error; }
  // Every file with an owner and mode: root's and 0644, as root wants them.
  void AsRoot() {
    t.read_files.runs_as_root = true;
    for (const char* name : {kMainCf, kMainCfg, "inc.cfg", "data.cf"}) Owned(name, 0, "root", 0644);
  }
  void Owned(const std::string& name, std::uint32_t owner, const std::string& owner_name,
             std::uint32_t mode) {
    FileFacts& f = Facts(name);
    f.has_owner = true;
    f.owner = owner;
    f.owner_name = owner_name;
    f.mode = mode;
  }
  int Startup() {
    return ExitCodeOf([&] { ConfigStartup(t.program); });
  }

  TestProgram t;
};

struct Case {
  const char* what;
  std::function<void(Start&)> arrange;
  int code;  // -1: the start went on to its end
  std::string screen;
};

// The reasons of failed opens are the system's own words for the number
// (Windows has words of its own for the same numbers).
constexpr char kNormalStart[] = "started\ninc\ndata\n";
constexpr char kStopped[] = "Program terminated\a\nbye\n";

TEST(FileAdmissionTest, StartUpWithFilesOfEveryKind) {
  using Kind = FileFacts::Kind;
  const Case cases[] = {
      {"regular files", [](Start&) {}, -1, kNormalStart},
      {"an include that is a FIFO", [](Start& s) { s.Kind("inc.cfg", Kind::kFifo); }, -1,
       "Configuration file inc.cfg: a FIFO, not a regular file; not read.\a\nstarted\ndata\n"},
      {"an include that is a directory", [](Start& s) { s.OpenFails("inc.cfg", EISDIR); }, -1,
       "Configuration file inc.cfg: a directory, not a regular file; not read.\a\nstarted\ndata\n"},
      {"an include that is a device", [](Start& s) { s.Kind("inc.cfg", Kind::kDevice); }, -1,
       "Configuration file inc.cfg: a device, not a regular file; not read.\a\nstarted\ndata\n"},
      {"an include of the DOS device nul",
       [](Start& s) {
         s.Cfg(kMainCfg) = "include=NUL:\nload=data.cf\necho=started\n";
         s.Cfg("NUL:") = "";
         s.Kind("NUL:", Kind::kDevice);
       },
       -1, "started\ndata\n"},
      {"a load file that is a FIFO", [](Start& s) { s.Kind("data.cf", Kind::kFifo); }, 67,
       "Compiled configuration file data.cf: a FIFO, not a regular file; not read.\a\n"
       "Memory or I/O error. Possibly out of memory.\a\nProgram terminated\a\nbye\n"},
      {"a main file that is a FIFO", [](Start& s) { s.Kind(kMainCfg, Kind::kFifo); }, 166,
       "Configuration file /opt/mavik/mavik.cfg: a FIFO, not a regular file; cannot be read.\a\n" +
           std::string(kStopped)},
      {"a main file that is a directory", [](Start& s) { s.OpenFails(kMainCfg, EISDIR); }, 166,
       "Configuration file /opt/mavik/mavik.cfg: a directory, not a regular file; cannot be "
       "read.\a\n" +
           std::string(kStopped)},
      {"a main file without read access", [](Start& s) { s.OpenFails(kMainCfg, EACCES); }, 166,
       "Configuration file /opt/mavik/mavik.cfg: cannot be read: " + ErrorText(EACCES) + ".\a\n" +
           std::string(kStopped)},
      {"a main file whose open fails with an I/O error",
       [](Start& s) { s.OpenFails(kMainCfg, EIO); }, 166,
       "Configuration file /opt/mavik/mavik.cfg: cannot be read: " + ErrorText(EIO) + ".\a\n" +
           std::string(kStopped)},
      {"no main file: as ever, the open line and on",
       [](Start& s) { s.t.read_files.files.erase(kMainCfg); }, -1, ""},
      {"a compiled main file without read access", [](Start& s) { s.OpenFails(kMainCf, EACCES); },
       166,
       "Compiled configuration file /opt/mavik/mavik.cf: cannot be read: " + ErrorText(EACCES) +
           ".\a\nProgram terminated\a\n"},
      {"no compiled main file: passed over without a word",
       [](Start& s) {
         s.t.read_files.files.erase(kMainCf);
         s.t.log_files.files.erase("x.log");
       },
       -1, kNormalStart},
      {"as root, files of root that no one else can write", [](Start& s) { s.AsRoot(); }, -1,
       kNormalStart},
      {"as root, a group-writable include",
       [](Start& s) {
         s.AsRoot();
         s.Owned("inc.cfg", 0, "root", 0664);
       },
       167,
       "Configuration file inc.cfg: writable by its group (owner root, mode 0664); not read as "
       "root.\a\n" +
           std::string(kStopped)},
      {"as root, a world-writable include",
       [](Start& s) {
         s.AsRoot();
         s.Owned("inc.cfg", 0, "root", 0646);
       },
       167,
       "Configuration file inc.cfg: writable by others (owner root, mode 0646); not read as "
       "root.\a\n" +
           std::string(kStopped)},
      {"as root, an include of another user without a name",
       [](Start& s) {
         s.AsRoot();
         s.Owned("inc.cfg", 1000, "", 0600);
       },
       167,
       "Configuration file inc.cfg: not root's (owner uid 1000, mode 0600); not read as root.\a\n" +
           std::string(kStopped)},
      {"as root, a load file of nobody that all can write",
       [](Start& s) {
         s.AsRoot();
         s.Owned("data.cf", 65534, "nobody", 0666);
       },
       167,
       "Compiled configuration file data.cf: not root's, writable by its group, writable by "
       "others (owner nobody, mode 0666); not read as root.\a\n" +
           std::string(kStopped)},
      {"as root, a main file of another user",
       [](Start& s) {
         s.AsRoot();
         s.Owned(kMainCfg, 1000, "ann", 0644);
       },
       167,
       "Configuration file /opt/mavik/mavik.cfg: not root's (owner ann, mode 0644); not read as "
       "root.\a\n" +
           std::string(kStopped)},
      {"not as root, the same files are read",
       [](Start& s) {
         s.AsRoot();
         s.t.read_files.runs_as_root = false;
         s.Owned(kMainCfg, 1000, "ann", 0666);
         s.Owned("inc.cfg", 1000, "ann", 0666);
         s.Owned("data.cf", 1000, "ann", 0666);
       },
       -1, kNormalStart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start s;
    c.arrange(s);
    EXPECT_EQ(s.Startup(), c.code);
    EXPECT_EQ(s.t.terminal.screen, c.screen);
    EXPECT_EQ(s.t.read_files.OpenCount(), 0) << "a refused file is closed again";
    // Through the shutdown sequence whenever the start stopped.
    if (c.code != -1 && c.screen.find("bye\n") != std::string::npos) {
      const Texts log = LogFields(s.t.log_files.files["x.log"]);
      ASSERT_GE(log.size(), 3u);
      EXPECT_EQ(Texts(log.end() - 3, log.end()),
                FittedFields({"- END   {Main}", "- Normal shutdown", ""}));
    }
  }
}

// A file refused goes on as one that does not open: its open line is logged.
TEST(FileAdmissionTest, RefusedIncludeIsLoggedAsOneThatDoesNotOpen) {
  Start s;
  s.Kind("inc.cfg", FileFacts::Kind::kFifo);
  EXPECT_EQ(s.Startup(), -1);
  EXPECT_EQ(
      LogFields(s.t.log_files.files["x.log"]),
      FittedFields({"< load mavik.cfg", "? Open inc.cfg", "< load data.cf", "+ BEGIN {Main}"}));
}

// A stop signal while a long file is read ends the start at once, through
// the shutdown sequence, without reading the rest.
TEST(FileAdmissionTest, StopSignalWhileAFileIsReadEndsTheStartAtOnce) {
  struct StopCase {
    const char* file;
    std::string bytes;
  } cases[] = {
      {kMainCfg, std::string(512 * 100, '#')},
      {"data.cf",
       [] {
         std::string bytes;
         for (int i = 0; i < 3000; ++i) bytes += CompiledPair("N", "v");
         return bytes;
       }()},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.file);
    Start s;
    s.Cfg(c.file) = c.bytes;
    int reads_of_file = 0;
    s.t.read_files.on_read = [&] {
      if (s.t.read_files.opened.back() == c.file && ++reads_of_file == 2) {
        s.t.end.stop_requested = true;
      }
    };
    EXPECT_EQ(s.Startup(), 255);
    EXPECT_EQ(reads_of_file, 2);
    EXPECT_EQ(s.t.terminal.screen, "bye\n");
    const Texts log = LogFields(s.t.log_files.files["x.log"]);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(Texts(log.end() - 3, log.end()),
              FittedFields({"- END   {Main}", "- Normal shutdown", ""}));
  }
}

}  // namespace
}  // namespace mavik
