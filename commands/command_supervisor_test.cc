// A command as the service manager sees it: the watchdog off while the loop
// waits for it, and a failed one's result line a warning in the journal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/command_runner.h"
#include "logging/log_writer.h"
#include "program/store_access.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

TEST(CommandSupervisorTest, TheWatchdogIsOffExactlyWhileTheCommandRuns) {
  TestProgram t;
  StartLogWriter(t.program);
  t.supervisor.watchdog_ms = 20000;
  std::vector<std::string> told_while_running;
  t.runner.on_run = [&](const FakeProgramRunner::Started&) {
    told_while_running = t.supervisor.told;
    return RunResult{};
  };
  RunCommand(t.program, "backup", "");
  EXPECT_EQ(told_while_running, std::vector<std::string>{"WATCHDOG_USEC=0"});
  EXPECT_EQ(t.supervisor.told,
            (std::vector<std::string>{"WATCHDOG_USEC=0", "WATCHDOG_USEC=20000000\nWATCHDOG=1"}));
}

// The result line in the journal: a warning when the command failed (an
// exit code, or no start at all), the rest as every other line.
TEST(CommandSupervisorTest, AFailedCommandsResultLineIsAWarning) {
  struct Case {
    RunResult result;
    const char* line_start;  // of the result line
  } cases[] = {
      {{0, 0}, "<6>"},
      {{0, 1}, "<4>"},
      {{2, 0}, "<4>"},
  };
  for (const Case& c : cases) {
    TestProgram t;
    StartLogWriter(t.program);
    t.supervisor.journal = {true, true};
    t.runner.result = c.result;
    // An empty log file name: standard output.
    AppendStoreText(t.program, "LOGFILE");
    AppendStoreText(t.program, "");
    RunCommand(t.program, "job", "");
    const std::string& out = t.terminal.report;
    const std::size_t ret = out.find("ret: (Ex=");
    ASSERT_NE(ret, std::string::npos) << out;
    const std::size_t line = out.rfind('\n', ret) + 1;
    EXPECT_EQ(out.substr(line, 3), c.line_start) << out;
    // The command's own line before it stays information.
    EXPECT_EQ(out.substr(0, 3), "<6>") << out;
  }
}

}  // namespace
}  // namespace mavik
