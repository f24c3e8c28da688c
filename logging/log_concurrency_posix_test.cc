// Several writers on one log file at once, as real processes: copies of the
// log writer (tools/log_hammer) and a shell that appends with >> and takes no
// lock. Nothing may be lost, torn or overwritten.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

extern char** environ;

namespace mavik {
namespace {

constexpr int kWriters = 8;
constexpr int kLinesPerWriter = 500;

// A started process, killed and reaped if the test leaves before its end.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  /// The exit code, or -1 for any other end.
  int Wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

TEST(LogConcurrencyTest, EveryLineOfEveryWriterArrivesOnceAndWhole) {
  e2e::TempDir dir;
  const std::string log = dir.PathOf("shared.log");
  const std::string stop = dir.PathOf("stop");
  const std::string count = dir.PathOf("count");
  dir.Write("shared.log", "");  // existing, so nobody waits to create it

  // The shell appends until the writers are done, so it overlaps all of them.
  Child shell({"/bin/sh", "-c",
               "i=0; while [ ! -e '" + stop +
                   "' ]; do i=$((i+1)); "
                   "echo \"shell line $i\" >> '" +
                   log + "'; done; echo $i > '" + count + "'"});
  ASSERT_TRUE(shell.started());
  std::vector<std::unique_ptr<Child>> writers;
  for (int w = 1; w <= kWriters; ++w) {
    writers.push_back(std::make_unique<Child>(std::vector<std::string>{
        MAVIK_TOOLS_DIR "/log_hammer", log, std::to_string(w), std::to_string(kLinesPerWriter)}));
    ASSERT_TRUE(writers.back()->started());
  }
  for (auto& writer : writers) EXPECT_EQ(writer->Wait(), 0);
  dir.Write("stop", "");
  ASSERT_EQ(shell.Wait(), 0);
  const int shell_lines = std::stoi(dir.Read("count"));

  const std::string text = dir.Read("shared.log");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::regex writer_line(
      R"(LOG_HAMM    :hammer (\d) line (\d+) * at [ \d]\d-[A-Z]{3}-\d{4}, )"
      R"(\d\d:\d\d:\d\d\.\d\d \(MaxAvail=(\d+)\))");
  const std::regex shell_line(R"(shell line (\d+))");
  std::map<int, int> next_of_writer;  // lines of one writer come in order
  int next_of_shell = 1;
  int torn = 0;
  std::istringstream lines(text);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, m, writer_line)) {
      int w = std::stoi(m[1]);
      int n = std::stoi(m[2]);
      int& next = next_of_writer[w];
      if (next == 0) next = 1;
      EXPECT_EQ(line.find(" at "), 33u) << line;
      EXPECT_EQ(line.size(), 73 + m[3].length()) << line;
      EXPECT_EQ(n, next) << "writer " << w;
      next = n + 1;
    } else if (std::regex_match(line, m, shell_line)) {
      EXPECT_EQ(std::stoi(m[1]), next_of_shell);
      next_of_shell = std::stoi(m[1]) + 1;
    } else if (++torn <= 5) {
      ADD_FAILURE() << "torn or foreign line: " << line;
    }
  }
  EXPECT_EQ(torn, 0);
  for (int w = 1; w <= kWriters; ++w) {
    EXPECT_EQ(next_of_writer[w], kLinesPerWriter + 1) << "writer " << w;
  }
  EXPECT_EQ(next_of_shell, shell_lines + 1);
  EXPECT_GT(shell_lines, 0);
}

}  // namespace
}  // namespace mavik
