// mavik-config.exe end to end on Windows: check on real files with commands
// looked for as cmd.exe does, next in the local calendar, compile and dump,
// all with CR LF line ends.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/e2e/harness_win32.h"

namespace mavik::e2e {
namespace {

ProcessResult RunConfigTool(const Win32TempDir& dir, const std::string& arguments) {
  return RunProcess("\"" + ProgramFolder() + "\\mavik-config.exe\" " + arguments, dir.path(), "");
}

TEST(MavikConfigExeTest, CheckLooksForCommandsAsCmdDoes) {
  Win32TempDir dir;
  ASSERT_TRUE(CreateDirectoryA(dir.PathOf("bin").c_str(), nullptr));
  dir.Write("bin\\backup.exe", "MZ");
  dir.Write("x.cfg",
            "logfile=nul\r\n"
            "command=backup /full\r\n"
            "command=nightly\r\n"
            "command=dir /b\r\n"
            "wait=??-???-????, ??:??:?0.0? C:\\nowhere\\tool x\r\n"
            "logfile=logs\\x.log\r\n");
  ScopedVariable path("PATH", dir.PathOf("bin"));
  const ProcessResult run = RunConfigTool(dir, "check x");
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 3u) << run.out;
  // The heap's figure is the waiter's business; the rest is check's, in
  // line order.
  EXPECT_EQ(lines[2].rfind("Heap: ", 0), 0u) << lines[2];
  lines.erase(lines.begin() + 2);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Files read, in order:", "  x.cfg (text): 6 entries",
                       "x.cfg:3: warning: command nightly is not found on PATH: it will end with "
                       "exit code 49",
                       "    COMMAND=nightly",
                       "x.cfg:5: warning: command C:\\nowhere\\tool is not found: it will end "
                       "with exit code 49",
                       "    WAIT=??-???-????, ??:??:?0.0? C:\\nowhere\\tool x",
                       "x.cfg:6: warning: log file logs\\x.log: its directory logs does not "
                       "exist; every log line costs the waiter about 6 s of retries and is lost",
                       "    LOGFILE=logs\\x.log", "0 error(s), 3 warning(s)"}));
  EXPECT_TRUE(AllLinesEndInCrLf(run.out));

  const ProcessResult missing = RunConfigTool(dir, "check missing");
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.out.find("missing.cfg: error: the configuration cannot be read: No such file "
                             "or directory"),
            std::string::npos)
      << missing.out;
  // A folder in place of the file is told as one, as on POSIX, and the
  // waiter would stop at it.
  ASSERT_TRUE(CreateDirectoryA(dir.PathOf("d.cfg").c_str(), nullptr));
  const ProcessResult folder = RunConfigTool(dir, "check d");
  EXPECT_EQ(folder.exit_code, 2);
  EXPECT_NE(folder.out.find("d.cfg: error: the configuration d.cfg is a directory, not a regular "
                            "file: it is never read (the waiter stops with exit code 166)"),
            std::string::npos)
      << folder.out;
}

TEST(MavikConfigExeTest, NextCompileAndDump) {
  Win32TempDir dir;
  dir.Write("x.cfg", "logfile=nul\r\n  Wait = 29-FEB-????, 12:00:00.00 *Write_list\r\n");
  const ProcessResult next = RunConfigTool(dir, "next --count 2 --from \"1-MAR-2027, 00:00\" x");
  EXPECT_EQ(next.exit_code, 0) << next.err;
  EXPECT_EQ(Lines(next.out),
            (std::vector<std::string>{"From  1-MAR-2027, 00:00:00.00, local time:",
                                      "wait 1 (x.cfg:2):  29-FEB-????, 12:00:00.00 *Write_list",
                                      "  29-FEB-2028, 12:00:00.00 .. 29-FEB-2028, 12:00:00.00  "
                                      "0.01 s, shorter than a pass, may be missed",
                                      "  29-FEB-2032, 12:00:00.00 .. 29-FEB-2032, 12:00:00.00  "
                                      "0.01 s, shorter than a pass, may be missed"}));

  ProcessResult run = RunConfigTool(dir, "compile x.cfg y.cf");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  run = RunConfigTool(dir, "dump y.cf");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                "LOGFILE=nul", "WAIT= 29-FEB-????, 12:00:00.00 *Write_list"}));
  run = RunConfigTool(dir, "compile x.cfg .\\X.CFG");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(Lines(run.err), (std::vector<std::string>{
                                "mavik-config: .\\X.CFG: is the input file; it is never written "
                                "over"}));
}

}  // namespace
}  // namespace mavik::e2e
