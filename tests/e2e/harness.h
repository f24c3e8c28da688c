#ifndef MAVIK_TESTS_E2E_HARNESS_H_
#define MAVIK_TESTS_E2E_HARNESS_H_

// Runs the real waiter for end-to-end tests: in a scoped temporary directory,
// under a pseudo-terminal (or plain pipes), with real files and commands.

#include <sys/types.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mavik::e2e {

/// A temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// path()/name.
  std::string PathOf(const std::string& name) const;
  void Write(const std::string& name, std::string_view content) const;
  /// The file's bytes; empty when it does not exist.
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  /// Makes path()/name a symbolic link to target.
  void Symlink(const std::string& target, const std::string& name) const;

 private:
  std::string path_;
};

struct MavikOptions {
  /// The executable; it is started through a symbolic link path()/name, so
  /// it reads name.cf / name.cfg from the directory and logs as NAME.
  std::string binary = MAVIK_BINARY;
  std::string name = "mavik";
  /// Standard input, output and error, and the controlling terminal, on a
  /// pseudo-terminal of 80 x 25 whose output is passed through unchanged.
  /// Without it: standard input is a pipe (Type) and standard output and
  /// standard error are pipes, with no controlling terminal at all.
  bool pseudo_terminal = true;
  /// Standard output to a pipe of its own (Stdout()), apart from the terminal.
  bool stdout_to_pipe = false;
  /// Standard output redirected to this file (e.g. "/dev/full"); wins over
  /// stdout_to_pipe when set.
  std::string stdout_file;
  /// Standard error redirected to this file (no terminal mode only), e.g.
  /// "/dev/full": without a terminal that is the screen channel.
  std::string stderr_file;
  /// Standard input from /dev/null (no terminal mode only).
  bool stdin_null = false;
  /// Variables set, and removed, in the child's environment.
  std::map<std::string, std::string> env;
  std::vector<std::string> unset_env;
  /// A program and its arguments that start the waiter as their last
  /// argument (absolute path first), e.g. {"/usr/bin/unshare", "--pid", ...}.
  std::vector<std::string> launcher;
};

/// One running waiter. Output is collected by a reader thread from the start.
class MavikProcess {
 public:
  MavikProcess(const TempDir& dir, MavikOptions options = {});
  ~MavikProcess();  // kills the process if it still runs
  MavikProcess(const MavikProcess&) = delete;
  MavikProcess& operator=(const MavikProcess&) = delete;

  /// Sends keys: to the terminal, or to the standard input pipe.
  void Type(std::string_view keys);
  /// Closes the standard input pipe (end of input); no terminal mode only.
  void CloseInput();
  /// Waits until text has appeared on the terminal (or standard error
  /// without one) or standard output; false on timeout.
  bool WaitFor(std::string_view text, int timeout_ms = 30000);
  /// Waits until the process has a handler of its own for the signal (its
  /// start has come that far); false on timeout.
  bool WaitUntilHandling(int signal_number, int timeout_ms = 30000);
  /// Waits until the process sleeps in a pause with no signal pending for
  /// it, i.e. it has taken every signal sent so far and waits on; false on
  /// timeout.
  bool WaitUntilPausing(int timeout_ms = 30000);
  void Signal(int signal_number);
  /// Closes the pseudo-terminal's master, as when an ssh session drops: the
  /// terminal hangs up. What reached it before stays in Screen().
  void HangUp();
  /// Waits for the end: the exit code, -N for a death by signal N, or -1000
  /// after the timeout (the process is then killed and the test fails).
  int Wait(int timeout_ms = 30000);
  /// Everything that reached the terminal (pseudo-terminal mode) or standard
  /// error (pipe mode), as written.
  std::string Screen() const;
  /// Standard output when it has a pipe of its own; empty otherwise.
  std::string Stdout() const;
  pid_t pid() const;
  /// The pseudo-terminal's settings as they are now, in the form of
  /// "stty -g"; still readable after the waiter has ended. Empty without a
  /// pseudo-terminal.
  std::string TerminalMode() const;
  /// The settings the pseudo-terminal had when the waiter was started.
  std::string InitialTerminalMode() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The lines of a log file's text, each log line cut to its program field,
/// ':' and message field (33 characters, e.g. "MAVIK       :+ BEGIN {Main}      "),
/// so that stamps and memory figures drop out; other lines (the header of a
/// created file, empty lines) as they are.
std::vector<std::string> LogMessages(const std::string& log_text);
/// The same lines with a log line cut to its message field alone (20
/// characters, from the 14th on).
std::vector<std::string> LogMessageFields(const std::string& log_text);

/// The text of a configuration (or any file) of these lines, each followed
/// by end.
std::string Config(std::initializer_list<std::string_view> lines, std::string_view end = "\n");

/// The lines of text, without their line ends.
std::vector<std::string> SplitLines(const std::string& text);
/// True when one of lines is line.
bool Contains(const std::vector<std::string>& lines, const std::string& line);

/// Looks every 20 ms until done() holds or ceiling_ms have passed; whether
/// it came.
bool Eventually(const std::function<bool()>& done, int ceiling_ms = 30000);
/// A loopback port that was free a moment ago (the system's pick), or 0.
int FreePort();
/// The stamps of the report's "Event: now=" lines, in order.
std::vector<std::string> EventStamps(const std::string& out);

/// The launcher words that run a program as nobody (setpriv).
std::vector<std::string> AsNobody();
/// True when this process can run programs as nobody.
bool CanRunAsNobody();
/// The binary as nobody can run it: a copy in a temporary folder open to all,
/// since the build tree may lie in a folder only its owner can enter (a clone
/// in /root). Empty, with a line saying so, when even that copy is out of
/// nobody's reach.
std::string CopyForNobody(const std::string& binary);

/// A waiter without a terminal: standard input, output and error are pipes.
MavikOptions Piped();

/// One log line as LogMessages gives it: the program field padded to 12,
/// ':' and the message in its field of 20, where a longer message keeps its
/// end behind "...".
std::string LoggedLine(std::string message, std::string field = "MAVIK");
/// Log lines as LogMessages gives them; an empty message is the empty line.
std::vector<std::string> Logged(std::initializer_list<std::string> messages,
                                const std::string& field = "MAVIK");

/// The log lines of a shutdown whose bye.command is "touch bye.ran".
inline const std::vector<std::string> kShutdownLines =
    Logged({"- END   {Main}", "touch bye.ran ", "ret: (Ex=  0;Er=  0)", "- Normal shutdown", ""});

/// The whole text of a file of /proc (empty when it cannot be read).
std::string ReadProc(const std::string& path);
/// The children of a process as the kernel lists them (zombies included).
std::vector<pid_t> ChildrenOf(pid_t pid);
/// True while pid is a zombie: ended, not yet reaped.
bool IsZombie(pid_t pid);

}  // namespace mavik::e2e

#endif  // MAVIK_TESTS_E2E_HARNESS_H_
