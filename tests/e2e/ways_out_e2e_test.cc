// Every way out of the real binary runs the shutdown sequence once: the
// normal end, the memory or I/O stop, the stop signals while a start-up
// command runs and while the log writer waits between attempts, and failed
// writes to standard output and to the screen channel.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/harness.h"

namespace mavik::e2e {
namespace {

constexpr std::string_view kNeverFires = "wait=??-???-1999, 00:00:00 echo never >> never";

// What every end leaves at the end of the log.
class WaysOutE2eTest : public ::testing::Test {
 protected:
  // The configuration: run.log, created beforehand, and the bye entries,
  // then the given lines.
  void WriteConfig(std::initializer_list<std::string_view> lines,
                   std::string_view log = "run.log") {
    std::string config = Config({"bye.echo=BYE-LINE", "bye.command=touch bye.ran"});
    config += "logfile=" + std::string(log) + "\n";
    config += Config(lines);
    dir_.Write("mavik.cfg", config);
    if (log == "run.log") dir_.Write("run.log", "");
  }

  std::vector<std::string> Log(const std::string& name = "run.log") const {
    return LogMessages(dir_.Read(name));
  }

  // The whole shutdown sequence ran: its log lines at the end, the
  // bye.command run, the bye.echo line shown.
  void ExpectShutdown(const MavikProcess& mavik, const std::string& log_name = "run.log") {
    const std::vector<std::string> log = Log(log_name);
    ASSERT_GE(log.size(), kShutdownLines.size()) << dir_.Read(log_name);
    EXPECT_EQ(std::vector<std::string>(
                  log.end() - static_cast<std::ptrdiff_t>(kShutdownLines.size()), log.end()),
              kShutdownLines);
    EXPECT_TRUE(dir_.Exists("bye.ran"));
    EXPECT_NE(mavik.Screen().find("BYE-LINE\n"), std::string::npos) << mavik.Screen();
  }

  static MavikOptions Plain() {
    MavikOptions options;
    options.pseudo_terminal = false;
    options.stdin_null = true;
    return options;
  }

  TempDir dir_;
};

// ESC under a terminal: exit code 0, the whole sequence, and the terminal's
// settings as they were before the start (the waiter changes them while it
// waits).
TEST_F(WaysOutE2eTest, EscEndsWithZeroAndRestoresTheTerminal) {
  WriteConfig({kNeverFires});
  MavikProcess mavik(dir_);
  ASSERT_TRUE(mavik.WaitFor("Started @ "));
  EXPECT_NE(mavik.TerminalMode(), mavik.InitialTerminalMode());
  mavik.Type("\x1b");
  ASSERT_EQ(mavik.Wait(), 0);

  ExpectShutdown(mavik);
  EXPECT_TRUE(Contains(Log(), Logged({"+ BEGIN {Main}"})[0]));
  EXPECT_EQ(mavik.TerminalMode(), mavik.InitialTerminalMode());
}

// A "load" entry whose file is missing: the memory or I/O stop, exit code 67,
// its two lines before the bye.echo line, and no begin line.
TEST_F(WaysOutE2eTest, MissingLoadFileEndsWith67) {
  WriteConfig({"load=missing.cf", kNeverFires});
  MavikProcess mavik(dir_, Plain());
  ASSERT_EQ(mavik.Wait(), 67);

  ExpectShutdown(mavik);
  EXPECT_NE(mavik.Screen().find("Memory or I/O error. Possibly out of memory.\a\n"
                                "Program terminated\a\nBYE-LINE\n"),
            std::string::npos)
      << mavik.Screen();
  EXPECT_EQ(Log(), [] {
    std::vector<std::string> log = Logged({"< load mavik.cfg"});
    log.insert(log.end(), kShutdownLines.begin(), kShutdownLines.end());
    return log;
  }());
}

// SIGTERM while a start-up command runs: it is passed on to the command,
// whose end by that signal is logged, and then the stop (255) is made, with
// the terminal put back as it was.
TEST_F(WaysOutE2eTest, StopSignalDuringStartupCommandIsPassedOnToIt) {
  WriteConfig({"command=echo started; sleep 1; touch slept", kNeverFires});
  MavikOptions options;
  options.stdout_to_pipe = true;
  MavikProcess mavik(dir_, options);
  ASSERT_TRUE(mavik.WaitFor("started"));
  mavik.Signal(SIGTERM);
  ASSERT_EQ(mavik.Wait(), 255);

  ExpectShutdown(mavik);
  EXPECT_FALSE(dir_.Exists("slept"));
  std::vector<std::string> expected =
      Logged({"< load mavik.cfg", "echo started; sleep 1; touch slept ", "ret: (Ex=271;Er=  0)"});
  expected.insert(expected.end(), kShutdownLines.begin(), kShutdownLines.end());
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(mavik.TerminalMode(), mavik.InitialTerminalMode());
}

// SIGINT or SIGHUP while the log writer pauses between attempts to open a
// log file that does not exist yet: the attempts go on in short pauses, so
// the load line is not lost once the file is there, and then comes the stop
// (255) at the next screen write, before the closing progress lines. The
// file is made once the signal is sent.
class PauseSignalTest : public WaysOutE2eTest, public ::testing::WithParamInterface<int> {};

TEST_P(PauseSignalTest, StopSignalBetweenLogAttemptsLetsTheLineFinish) {
  WriteConfig({"!=on", "echo=never shown", "wait=??-???-1999, 00:00:00 echo never"}, "late.log");
  MavikProcess mavik(dir_, Plain());
  // The progress of the last entry line: the load line and its attempts
  // come next.
  ASSERT_TRUE(mavik.WaitFor("(006) "));
  mavik.Signal(GetParam());
  dir_.Write("late.log", "");
  ASSERT_EQ(mavik.Wait(), 255);

  ExpectShutdown(mavik, "late.log");
  EXPECT_EQ(Log("late.log").front(), Logged({"< load mavik.cfg"})[0]);
  EXPECT_EQ(mavik.Screen().find("Cfg-file "), std::string::npos) << mavik.Screen();
  EXPECT_EQ(mavik.Screen().find("never shown"), std::string::npos) << mavik.Screen();
  EXPECT_FALSE(Contains(Log("late.log"), Logged({"+ BEGIN {Main}"})[0]));
}

INSTANTIATE_TEST_SUITE_P(Signals, PauseSignalTest, ::testing::Values(SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "Int" : "Hup");
                         });

// Standard output on a full disk: the banner's write fails, the exit code is
// ENOSPC (28), the shutdown sequence still runs whole, and the runtime error
// line goes to standard error, the one place it can still be read.
TEST_F(WaysOutE2eTest, FullStandardOutputEndsWithItsErrorNumber) {
  WriteConfig({kNeverFires});
  MavikOptions options = Plain();
  options.stdout_file = "/dev/full";
  MavikProcess mavik(dir_, options);
  ASSERT_EQ(mavik.Wait(), 28);

  ExpectShutdown(mavik);
  std::vector<std::string> expected = Logged({"< load mavik.cfg", "+ BEGIN {Main}"});
  expected.insert(expected.end(), kShutdownLines.begin(), kShutdownLines.end());
  EXPECT_EQ(Log(), expected);
  EXPECT_NE(mavik.Screen().find("BYE-LINE\nRuntime error 28 at report write.\n"), std::string::npos)
      << mavik.Screen();
}

// The screen channel (standard error without a terminal) on a full disk: an
// "echo" line fails, the sequence runs, and only then comes the runtime
// error line on standard output.
class FullScreenTest : public WaysOutE2eTest {
 protected:
  void Start(std::initializer_list<std::string_view> bye_lines) {
    std::string config =
        Config({"logfile=run.log", "bye.command=touch bye.ran", "echo=hello", kNeverFires});
    config += Config(bye_lines);
    dir_.Write("mavik.cfg", config);
    dir_.Write("run.log", "");
    MavikOptions options = Plain();
    options.stderr_file = "/dev/full";
    mavik_ = std::make_unique<MavikProcess>(dir_, options);
  }

  std::unique_ptr<MavikProcess> mavik_;
};

TEST_F(FullScreenTest, FailedEchoRunsTheSequenceThenReportsTheError) {
  Start({});
  ASSERT_EQ(mavik_->Wait(), 28);

  std::vector<std::string> expected = Logged({"< load mavik.cfg"});
  expected.insert(expected.end(), kShutdownLines.begin(), kShutdownLines.end());
  EXPECT_EQ(Log(), expected);
  EXPECT_TRUE(dir_.Exists("bye.ran"));
  EXPECT_EQ(mavik_->Stdout(), "Runtime error 28 at screen write.\n");
}

// The screen that failed gets no bye.echo line, and the rest of the sequence
// runs whole for the log file; the first error stands.
TEST_F(FullScreenTest, FailedScreenGetsNoByeEchoAndTheSequenceGoesOn) {
  Start({"bye.echo=BYE-LINE"});
  ASSERT_EQ(mavik_->Wait(), 28);

  std::vector<std::string> expected = Logged({"< load mavik.cfg"});
  expected.insert(expected.end(), kShutdownLines.begin(), kShutdownLines.end());
  EXPECT_EQ(Log(), expected);
  EXPECT_TRUE(dir_.Exists("bye.ran"));
  EXPECT_EQ(mavik_->Stdout(), "Runtime error 28 at screen write.\n");
}

}  // namespace
}  // namespace mavik::e2e
