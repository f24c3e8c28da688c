#include "tests/e2e/harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

#include <gtest/gtest.h>

namespace mavik::e2e {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "mavik-e2e-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs the string's own writable buffer.
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDir::PathOf(const std::string& name) const { return path_ + "/" + name; }

// Binary mode and an explicit length keep NUL bytes, which the compiled load files of the tests
// contain.
void TempDir::Write(const std::string& name, std::string_view content) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A missing file reads as empty text, just like an empty one; Exists tells the two apart.
std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TempDir::Exists(const std::string& name) const {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(PathOf(name).c_str(), &st) == 0;
}

void TempDir::Symlink(const std::string& target, const std::string& name) const {
  // symlink fails on a name that is taken, so an earlier link goes first; this lets several
  // processes be started in one folder under the same name.
  unlink(PathOf(name).c_str());
  if (symlink(target.c_str(), PathOf(name).c_str()) != 0) {
    throw std::runtime_error("symlink failed: " + std::string(std::strerror(errno)));
  }
}

// Shared by the test thread and the reader. The mutex covers both texts, terminal_done and the
// reader's closing of descriptors; pid, input, ended and status are left to the test thread.
struct MavikProcess::State {
  pid_t pid = -1;
  int terminal = -1;  // pseudo-terminal master
  // The terminal's output has ended; the master stays open so that the
  // settings can still be read.
  bool terminal_done = false;
  // Asked by HangUp: the reader closes the master itself, so that it never
  // reads a descriptor number that meanwhile names another file.
  std::atomic<bool> hang_up{false};
  // The reader's answer to hang_up, set after the master is closed, so HangUp cannot return early.
  std::atomic<bool> hung_up{false};
  std::string initial_mode;
  int input = -1;   // standard input pipe (no terminal)
  int output = -1;  // standard output pipe
  int errors = -1;  // standard error pipe (no terminal)
  bool pseudo_terminal = true;
  // Set once the process is reaped: from then on the system may give its pid to another process.
  bool ended = false;
  int status = 0;

  mutable std::mutex mutex;
  std::string screen;
  std::string out;
  std::atomic<bool> stop{false};
  std::thread reader;

  void Read() {
    while (!stop) {
      if (hang_up && !hung_up) {
        std::lock_guard<std::mutex> lock(mutex);
        close(terminal);
        terminal = -1;
        terminal_done = true;
        hung_up = true;
      }
      pollfd fds[3];
      int n = 0;
      // A terminal that has ended is left out, because poll would report its hang-up at once each
      // time and the loop would spin.
      int screen_fd = pseudo_terminal ? (terminal_done ? -1 : terminal) : errors;
      if (screen_fd >= 0) fds[n++] = {screen_fd, POLLIN, 0};
      if (output >= 0) fds[n++] = {output, POLLIN, 0};
      // With no stream left the thread stays alive, since it must still notice hang_up and stop.
      if (n == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      // The 20 ms limit bounds how long a stop or hang-up request goes unseen while the waiter
      // prints nothing.
      if (poll(fds, n, 20) <= 0) continue;
      for (int i = 0; i < n; ++i) {
        // Any event leads to a read, not just POLLIN: a bare POLLHUP or POLLERR is how a closed
        // stream shows up, and the read then tells its end.
        if (fds[i].revents == 0) continue;
        char buffer[4096];
        ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        std::lock_guard<std::mutex> lock(mutex);
        if (got > 0) {
          (fds[i].fd == output ? out : screen).append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
          // End of that stream (EIO on a terminal whose last user left).
          if (fds[i].fd == output) {
            close(output);
            output = -1;
          } else if (fds[i].fd == errors) {
            close(errors);
            errors = -1;
          } else {
            terminal_done = true;
          }
        }
      }
    }
  }
};

namespace {

// Close-on-exec keeps the spare ends out of the waiter; if it held the write end of its own input
// pipe, CloseInput would never give it an end of file. The copies dup2 makes on 0, 1 and 2 do not
// carry the flag.
void Pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

// The settings of a terminal in the form of "stty -g"; on a pseudo-terminal's
// master they are those of its slave side.
std::string ModeOf(int fd) {
  termios mode;
  // No terminal, as after HangUp or with pipes, gives an empty string.
  if (fd < 0 || tcgetattr(fd, &mode) != 0) return std::string();
  // Large enough: 32 bits are at most 8 hex digits, plus the colon and the final NUL, 10 bytes in
  // all.
  char field[16];
  std::string text;
  for (tcflag_t flags : {mode.c_iflag, mode.c_oflag, mode.c_cflag, mode.c_lflag}) {
    std::snprintf(field, sizeof field, "%x:", static_cast<unsigned>(flags));
    text += field;
  }
  for (cc_t c : mode.c_cc) {
    std::snprintf(field, sizeof field, "%x:", static_cast<unsigned>(c));
    text += field;
  }
  text.pop_back();
  return text;
}

}  // namespace

MavikProcess::MavikProcess(const TempDir& dir, MavikOptions options)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.pseudo_terminal = options.pseudo_terminal;
  // The waiter is started through a link in the test's folder, so options.name decides the name it
  // is run by.
  dir.Symlink(options.binary, options.name);
  std::string program = dir.PathOf(options.name);

  int slave = -1;
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  std::string slave_name;
  if (s.pseudo_terminal) {
    // O_NOCTTY keeps the test runner from gaining a controlling terminal. O_CLOEXEC keeps the
    // master out of the waiter, which would otherwise hold its own terminal open and never see a
    // hang-up.
    s.terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s.terminal < 0 || grantpt(s.terminal) != 0 || unlockpt(s.terminal) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    slave_name = ptsname(s.terminal);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(s.terminal, TIOCSWINSZ, &size);
    // Bytes as written, set here already so that the settings the waiter
    // starts with are known before it runs (the child sets them again).
    termios mode;
    if (tcgetattr(s.terminal, &mode) == 0) {
      mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      tcsetattr(s.terminal, TCSANOW, &mode);
    }
    s.initial_mode = ModeOf(s.terminal);
  } else {
    // With stdin_null there is no pipe, so input stays -1 and Type and CloseInput do nothing.
    if (!options.stdin_null) Pipe(in_pipe);
    Pipe(err_pipe);
  }
  // A named file wins over a pipe. Without a file, piped runs always get one, and terminal runs
  // get one on request; otherwise standard output goes to the terminal and ends up in Screen.
  bool stdout_pipe = options.stdout_file.empty() && (options.stdout_to_pipe || !s.pseudo_terminal);
  if (stdout_pipe) Pipe(out_pipe);

  // Everything that allocates is done before the fork: the test process has
  // other threads, and the child may only make plain system calls.
  std::map<std::string, std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    size_t eq = entry.find('=');
    // Split at the first equals sign, so "A=b=c" is the variable A with the value "b=c".
    if (eq != std::string::npos) variables[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : options.env) variables[name] = value;
  // Removal comes after the additions, so a name in both env and unset_env ends up unset.
  for (const auto& name : options.unset_env) variables.erase(name);
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  // Pointers are taken in a second pass, once entries has stopped growing: a reallocation would
  // move the strings and leave earlier pointers dangling.
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // A launcher's words come first and the waiter's path is its last argument; without a launcher
  // that path is argv[0]. execve does not search PATH, so a launcher needs a path too.
  std::vector<std::string> words = options.launcher;
  words.push_back(program);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const char* stdout_file = options.stdout_file.empty() ? nullptr : options.stdout_file.c_str();
  const char* stderr_file =
      options.stderr_file.empty() || s.pseudo_terminal ? nullptr : options.stderr_file.c_str();
  bool stdin_null = options.stdin_null;

  const char* slave_path = slave_name.c_str();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The child: a session of its own, so that without a pseudo-terminal it
    // has no controlling terminal at all (not the test runner's).
    setsid();
    if (s.pseudo_terminal) {
      slave = open(slave_path, O_RDWR);
      if (slave < 0) _exit(120);
      // As leader of its new session the child can take the terminal as its controlling one; that
      // is what turns a typed Ctrl-C into SIGINT and a closed master into SIGHUP.
      ioctl(slave, TIOCSCTTY, 0);
      termios mode;
      if (tcgetattr(slave, &mode) == 0) {
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // bytes as written
        tcsetattr(slave, TCSANOW, &mode);
      }
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      // If the slave itself landed on 0, 1 or 2, closing it would take away a standard stream.
      if (slave > 2) close(slave);
    } else {
      int in = stdin_null ? open("/dev/null", O_RDONLY) : in_pipe[0];
      dup2(in, 0);
      dup2(err_pipe[1], 2);
    }
    if (stderr_file != nullptr) {
      int err = open(stderr_file, O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (err < 0) _exit(123);
      dup2(err, 2);
    }
    if (stdout_file != nullptr) {
      int out = open(stdout_file, O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (out < 0) _exit(121);
      dup2(out, 1);
    } else if (stdout_pipe) {
      dup2(out_pipe[1], 1);
    }
    // The test runner may ignore or block signals; the waiter starts clean.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // An ignored signal stays ignored across execve, so it has to be reset here.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) signal(sig, SIG_DFL);
    // The folder changes after the output files are opened, so their relative paths start from the
    // test runner's folder, not from the test's.
    if (chdir(dir.path().c_str()) != 0) _exit(122);
    execve(argv[0], argv.data(), envp.data());
    // _exit skips the exit handlers and buffered output copied from the test runner. The codes 120
    // to 123 and 127 come back from Wait and tell which step of the start failed.
    _exit(127);
  }
  s.pid = pid;
  // The parent drops the child's ends; while it held a write end, the reader would never see that
  // stream end.
  if (in_pipe[0] >= 0) close(in_pipe[0]);
  s.input = in_pipe[1];
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  s.output = out_pipe[0];
  if (err_pipe[1] >= 0) close(err_pipe[1]);
  s.errors = err_pipe[0];
  // Started last, when each descriptor is in place. The reference stays valid because State lives
  // on the heap and the destructor joins the thread.
  s.reader = std::thread([&s] { s.Read(); });
}

MavikProcess::~MavikProcess() {
  State& s = *state_;
  if (!s.ended && s.pid > 0) {
    kill(s.pid, SIGKILL);
    waitpid(s.pid, nullptr, 0);
  }
  // The reader is joined before the descriptors are closed, so it cannot poll or read a number
  // that has been closed or reused.
  s.stop = true;
  if (s.reader.joinable()) s.reader.join();
  for (int fd : {s.terminal, s.input, s.output, s.errors}) {
    if (fd >= 0) close(fd);
  }
}

void MavikProcess::Type(std::string_view keys) {
  State& s = *state_;
  int fd = s.pseudo_terminal ? s.terminal : s.input;
  if (fd < 0) return;
  // A write may take just part of the keys, so the rest is sent in further rounds.
  while (!keys.empty()) {
    ssize_t put = write(fd, keys.data(), keys.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    keys.remove_prefix(static_cast<size_t>(put));
  }
}

void MavikProcess::CloseInput() {
  State& s = *state_;
  if (s.input >= 0) {
    close(s.input);
    // Marked as closed so that the destructor does not close the number a second time.
    s.input = -1;
  }
}

// Searches all output since the start, so text that has already appeared succeeds at once, even on
// a second call. The two streams are searched separately.
bool MavikProcess::WaitFor(std::string_view text, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      if (state_->screen.find(text) != std::string::npos ||
          state_->out.find(text) != std::string::npos) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

namespace {

// The hexadecimal mask of a "Sig...:" line of /proc/PID/status; 0 when the
// process is gone.
unsigned long long StatusMask(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0)
      return std::stoull(line.substr(field.size() + 1), nullptr, 16);
  }
  return 0;
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

// A signal sent before its handler is installed would take its default action, so tests wait for
// this first.
bool MavikProcess::WaitUntilHandling(int signal_number, int timeout_ms) {
  const pid_t pid = state_->pid;
  // Signal n is bit n - 1 of the mask: SIGTERM, 15, is bit 14, or 0x4000.
  const unsigned long long bit = 1ULL << (signal_number - 1);
  return WaitUntil([&] { return (StatusMask(pid, "SigCgt") & bit) != 0; }, timeout_ms);
}

bool MavikProcess::WaitUntilPausing(int timeout_ms) {
  const pid_t pid = state_->pid;
  return WaitUntil(
      [&] {
        std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
        std::string wchan;
        std::getline(in, wchan);
        // wchan names the kernel function the process sleeps in. Both pending masks must be empty
        // as well, or a process still in its old sleep just after Signal would count as pausing
        // before it had taken the signal.
        return wchan.find("nanosleep") != std::string::npos && StatusMask(pid, "SigPnd") == 0 &&
               StatusMask(pid, "ShdPnd") == 0;
      },
      timeout_ms);
}

void MavikProcess::HangUp() {
  State& s = *state_;
  if (!s.pseudo_terminal) return;
  // The reader does the closing; waiting for it means the terminal is gone when this returns.
  s.hang_up = true;
  while (!s.hung_up && !s.stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void MavikProcess::Signal(int signal_number) {
  // Goes to the waiter's process alone, unlike a typed Ctrl-C, which the terminal sends to its
  // whole foreground group.
  if (!state_->ended) kill(state_->pid, signal_number);
}

// Returns the exit code, or the negated signal number when a signal ended the process, such as -9
// for SIGKILL, or -1000 on a timeout. Once the process has ended, a further call works from the
// stored status.
int MavikProcess::Wait(int timeout_ms) {
  State& s = *state_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!s.ended) {
    pid_t done = waitpid(s.pid, &s.status, WNOHANG);
    if (done == s.pid) {
      s.ended = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // A process that overstays is killed and reaped here, so a hanging waiter fails its test
      // without blocking the run.
      kill(s.pid, SIGKILL);
      waitpid(s.pid, &s.status, 0);
      s.ended = true;
      ADD_FAILURE() << "the waiter did not end within " << timeout_ms << " ms; it printed:\n"
                    << Screen() << Stdout();
      return -1000;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Let the reader take what is still in the pipes.
  for (int i = 0; i < 50; ++i) {
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      bool screen_open = s.pseudo_terminal ? s.terminal >= 0 && !s.terminal_done : s.errors >= 0;
      bool open_streams = screen_open || s.output >= 0;
      // Leaves the loop early once both streams have ended. Otherwise 50 rounds of 10 ms limit the
      // wait to about half a second, as a surviving child of the waiter can hold a stream open.
      if (!open_streams) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(s.status)) return WEXITSTATUS(s.status);
  if (WIFSIGNALED(s.status)) return -WTERMSIG(s.status);
  return -1000;
}

std::string MavikProcess::Screen() const {
  // The text is copied under the lock, as the reader may be appending to it.
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->screen;
}

std::string MavikProcess::Stdout() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->out;
}

pid_t MavikProcess::pid() const { return state_->pid; }

std::string MavikProcess::TerminalMode() const {
  // The lock keeps the reader from closing the master in the middle of the query. The settings can
  // still be read after the waiter has ended, since the master stays open until HangUp or the
  // destructor.
  std::lock_guard<std::mutex> lock(state_->mutex);
  return ModeOf(state_->terminal);
}

std::string MavikProcess::InitialTerminalMode() const { return state_->initial_mode; }

// Cuts off the stamp and memory figure, which differ from run to run, so the result can be
// compared with Logged. Lines of another form, such as a created file's header, stay as they are.
std::vector<std::string> LogMessages(const std::string& log_text) {
  std::vector<std::string> lines;
  std::istringstream in(log_text);
  std::string line;
  while (std::getline(in, line)) {
    // A log line: 12 + ':' + 20, then " at " and the stamp.
    if (line.size() > 37 && line[12] == ':' && line.compare(33, 4, " at ") == 0) {
      line.resize(33);
    }
    lines.push_back(line);
  }
  return lines;
}

// Matches whole lines, padding included, so the line sought is best built with LoggedLine.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool Eventually(const std::function<bool()>& done, int ceiling_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ceiling_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

std::vector<std::string> EventStamps(const std::string& out) {
  static constexpr std::string_view kEvent = "Event: now=";
  std::vector<std::string> stamps;
  for (const std::string& line : SplitLines(out)) {
    if (line.rfind(kEvent, 0) == 0) stamps.push_back(line.substr(kEvent.size(), 24));
  }
  return stamps;
}

constexpr char kSetpriv[] = "/usr/bin/setpriv";

std::vector<std::string> AsNobody() {
  return {kSetpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
}

bool CanRunAsNobody() { return access(kSetpriv, X_OK) == 0 && getpwnam("nobody") != nullptr; }

// The copies' folder goes with the test program.
std::string CopyForNobody(const std::string& binary) {
  static TempDir copies;
  static std::map<std::string, std::string> made;
  auto found = made.find(binary);
  if (found != made.end()) return found->second;
  std::string copy;
  std::error_code error;
  const std::string target =
      copies.PathOf(std::to_string(made.size()) + "-" + fs::path(binary).filename().string());
  if (chmod(copies.path().c_str(), 0755) == 0 && fs::copy_file(binary, target, error) &&
      chmod(target.c_str(), 0755) == 0) {
    std::string probe;
    for (const std::string& word : AsNobody()) probe += word + " ";
    probe += "/usr/bin/test -x '" + target + "'";
    if (std::system(probe.c_str()) == 0) copy = target;
  }
  if (copy.empty()) {
    std::cout << "nobody cannot reach a copy of " << binary << " in " << copies.path() << "\n";
  }
  return made[binary] = copy;
}

MavikOptions Piped() {
  MavikOptions options;
  options.pseudo_terminal = false;
  return options;
}

std::vector<std::string> LogMessageFields(const std::string& log_text) {
  std::vector<std::string> fields;
  for (const std::string& line : LogMessages(log_text)) {
    // Column 13 follows the 12-character field and its colon; the message keeps its padding to 20.
    fields.push_back(line.size() >= 33 ? line.substr(13) : line);
  }
  return fields;
}

std::string Config(std::initializer_list<std::string_view> lines, std::string_view end) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    // The ending follows the last line too, so the text never stops in the middle of a line.
    text += end;
  }
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string LoggedLine(std::string message, std::string field) {
  field.resize(12, ' ');
  // A long message keeps its tail: for 25 characters, "..." and the last 17 make 20. A short one
  // is padded instead, so "< load mavik.cfg", 16 characters, gets 4 spaces.
  if (message.size() > 20) message = "..." + message.substr(message.size() - 17);
  message.resize(20, ' ');
  return field + ":" + message;
}

std::vector<std::string> Logged(std::initializer_list<std::string> messages,
                                const std::string& field) {
  std::vector<std::string> lines;
  for (const std::string& message : messages) {
    // An empty message stands for an empty line in the log, without field or colon.
    lines.push_back(message.empty() ? "" : LoggedLine(message, field));
  }
  return lines;
}

// Reads up to the end of the stream, as /proc files report a size of 0. A process that is gone
// gives empty text.
std::string ReadProc(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The kernel keeps this list per thread; the one read here belongs to the main thread, whose
// thread id equals the pid.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::istringstream in(
      ReadProc("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
  std::vector<pid_t> children;
  pid_t child;
  while (in >> child) children.push_back(child);
  return children;
}

bool IsZombie(pid_t pid) {
  std::string stat = ReadProc("/proc/" + std::to_string(pid) + "/stat");
  // The command name stands in parentheses and may itself contain spaces or a ")", so the last one
  // is sought: in "42 (a) b) Z 1" the state is two characters after it. Empty text from a vanished
  // process gives false.
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

}  // namespace mavik::e2e
