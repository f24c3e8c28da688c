// mavik.exe end to end on Windows: a copy in a temporary folder with its own
// configuration, keys from a pipe, real commands through cmd.exe and a real
// log file. Standard output is the report channel; without a console the
// screen channel is standard error.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/harness_win32.h"
#include "tests/test_texts.h"

namespace mavik::e2e {
namespace {

// Each text appears, in this order, after the one before it.
void ExpectInOrder(const std::string& text, std::initializer_list<std::string_view> parts) {
  std::size_t at = 0;
  for (std::string_view part : parts) {
    std::size_t found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: \"" << part << "\" in:\n"
                                        << text;
    at = found + part.size();
  }
}

std::string CrLfConfig(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// Log lines as LogMessages gives them, for the program field of name.
std::vector<std::string> Logged(const std::string& field,
                                std::initializer_list<std::string> messages) {
  std::vector<std::string> lines;
  for (const std::string& message : messages) {
    if (message.empty()) {
      lines.push_back("");
      continue;
    }
    std::string padded = field + std::string(12 - field.size(), ' ') + ":" + message;
    padded.resize(33, ' ');
    lines.push_back(padded);
  }
  return lines;
}

// The log's lines from "+ BEGIN {Main}" on; the load line before it names
// the temporary folder.
std::vector<std::string> FromBegin(const std::vector<std::string>& lines,
                                   const std::string& field) {
  const std::string begin = Logged(field, {"+ BEGIN {Main}"})[0];
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == begin) {
      return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end());
    }
  }
  ADD_FAILURE() << "no begin line in the log";
  return {};
}

class MavikExeWin32Test : public ::testing::Test {
 protected:
  // mavik.exe copied into the folder under name, so that it reads its
  // configuration from there.
  ProcessResult Run(const std::string& input, const std::string& name = "mavik.exe") {
    std::string exe = dir_.PathOf(name);
    EXPECT_TRUE(CopyFileA((ProgramFolder() + "\\mavik.exe").c_str(), exe.c_str(), FALSE))
        << GetLastError();
    return RunProcess("\"" + exe + "\"", dir_.path(), input);
  }

  Win32TempDir dir_;
};

// A record that fires a command on the first pass and one that shuts the
// waiter down in that same pass; the log file is missing, so it is created
// with its header.
TEST_F(MavikExeWin32Test, CommandFiresThenShutdownWithEveryLineInCrLf) {
  dir_.Write("mavik.cfg",
             CrLfConfig({"logfile=mavik.log", "echo=hello from the config",
                         "wait=??-???-????, ??:??:?? echo fired>out.txt",
                         "wait=??-???-????, ??:??:?? *shutdown", "bye.echo=bye from the config"}));
  ProcessResult mavik = Run("");
  ASSERT_EQ(mavik.exit_code, 0) << mavik.out << mavik.err;

  EXPECT_EQ(dir_.Read("out.txt"), "fired\r\n");
  ExpectInOrder(mavik.out, {"Mavik 1.03 >>for MS-DOS<<  ", "\r\nStarted @ ",
                            "\r\nEvent: now=", " set to=??-???-????, ??:??:?? :\r\n", ">echo\r\n",
                            "Start number 1 at this session...\r\n", "Parameters=fired>out.txt\r\n",
                            "You are in mavik again!\r\n",
                            "SHUTDOWN event - Mavik terminating!..\a\r\n", "Mavik: done\r\n"});
  EXPECT_TRUE(AllLinesEndInCrLf(mavik.out));
  ExpectInOrder(mavik.err, {"hello from the config\r\n", "bye from the config\r\n"});

  const std::string log = dir_.Read("mavik.log");
  EXPECT_TRUE(AllLinesEndInCrLf(log)) << log;
  std::vector<std::string> lines = LogMessages(log);
  ASSERT_GE(lines.size(), 3u) << log;
  EXPECT_EQ(lines[0].rfind("Created at ", 0), 0u) << log;
  EXPECT_EQ(lines[1], std::string(62, '-'));
  EXPECT_EQ(FromBegin(lines, "MAVIK.EXE"),
            Logged("MAVIK.EXE", {"+ BEGIN {Main}", ": time event :", ": (001/0001) :",
                                 "echo fired>out.txt", "ret: (Ex=  0;Er=  0)",
                                 ": shutdown   :", "- END   {Main}", "- Normal shutdown", ""}));
}

// Keys come from the pipe as they are: '?' lists, ESC ends; the end of the
// input afterwards leaves the waiter quiet, not spinning or stopping.
TEST_F(MavikExeWin32Test, KeysFromAPipeListAndEnd) {
  dir_.Write("mavik.cfg",
             CrLfConfig({"logfile=mavik.log", "wait=??-???-1999, 00:00:00 echo never>never.txt"}));
  dir_.Write("mavik.log", "");
  ProcessResult mavik = Run("?\x1b");
  ASSERT_EQ(mavik.exit_code, 0) << mavik.out << mavik.err;

  ExpectInOrder(mavik.out, {"\r\nStarted @ ", "-[?]-------- INFORMATION. Now waiting for events: ",
                            "\r\n 1    0 ??-???-1999, 00:00:00 echo never>never.txt\r\n",
                            "Exit - ESC pressing!\r\n", "Mavik: done\r\n"});
  EXPECT_FALSE(dir_.Exists("never.txt"));
  EXPECT_EQ(FromBegin(LogMessages(dir_.Read("mavik.log")), "MAVIK.EXE"),
            Logged("MAVIK.EXE", {"+ BEGIN {Main}", ": Writing list",
                                 ": ESC event  :", "- END   {Main}", "- Normal shutdown", ""}));
}

// Side by side: a long command beside a once-a-second record, whose every
// window fires while it runs; the long one's windows in between are
// skipped, each once; ESC ends what still runs, each run's end logged.
TEST_F(MavikExeWin32Test, CommandsSideBySide) {
  dir_.Write("mavik.cfg", CrLfConfig({"logfile=mavik.log", "parallel!=",
                                      "wait=??-???-????, ??:??:??.0 ping -n 30 127.0.0.1 >nul",
                                      "wait=??-???-????, ??:??:??.0 echo tick>>ticks.txt"}));
  dir_.Write("mavik.log", "");
  const std::string exe = dir_.PathOf("mavik.exe");
  ASSERT_TRUE(CopyFileA((ProgramFolder() + "\\mavik.exe").c_str(), exe.c_str(), FALSE));
  Win32Process mavik("\"" + exe + "\"", dir_.path());
  ASSERT_TRUE(mavik.WaitForOut("Ended (002/0003)", 60000)) << mavik.Result().out;
  mavik.Type("\x1b");
  ASSERT_EQ(mavik.Wait(30000), 0) << mavik.Result().out;
  const std::vector<std::string> fields = LogMessageFields(dir_.Read("mavik.log"));
  auto count = [&fields](const std::string& field) {
    return std::count(fields.begin(), fields.end(), field);
  };
  EXPECT_EQ(count(": (001/0001) :      "), 1);
  EXPECT_EQ(count(": (001/0002) :      "), 0);
  EXPECT_GE(count("! skip (001) busy   "), 2);
  EXPECT_EQ(count(": (001/0001) end :  "), 1);
  EXPECT_GE(Lines(dir_.Read("ticks.txt")).size(), 3u);
  EXPECT_EQ(mavik.Result().out.find("You are in mavik again!"), std::string::npos);
}

// The program's own name picks the setup: SCHED.EXE reads SCHED.cf and
// SCHED.cfg beside it and logs as SCHED.EXE.
TEST_F(MavikExeWin32Test, SchedExeReadsSchedCfAndSchedCfg) {
  dir_.Write("SCHED.cf", CompiledPair("ECHO", "from the compiled file"));
  dir_.Write("SCHED.cfg", CrLfConfig({"logfile=sched.log", "echo=from the text file",
                                      "wait=??-???-????, ??:??:?? *shutdown"}));
  dir_.Write("sched.log", "");
  ProcessResult mavik = Run("", "SCHED.EXE");
  ASSERT_EQ(mavik.exit_code, 0) << mavik.out << mavik.err;
  ExpectInOrder(mavik.err, {"from the compiled file\r\n", "from the text file\r\n"});
  EXPECT_EQ(FromBegin(LogMessages(dir_.Read("sched.log")), "SCHED.EXE"),
            Logged("SCHED.EXE", {"+ BEGIN {Main}", ": shutdown   :", "- END   {Main}",
                                 "- Normal shutdown", ""}));
}

// A device as an include, other than by the DOS name NUL, is refused and the
// start goes on;
// a folder in place of the main file stops the start with exit code 166.
TEST_F(MavikExeWin32Test, DeviceIncludeIsRefusedAndAFolderAsMainFileStops) {
  dir_.Write("mavik.cfg", CrLfConfig({"logfile=mavik.log", "include=\\\\.\\NUL", "include=NUL",
                                      "echo=started", "bye.echo=bye"}));
  dir_.Write("mavik.log", "");
  ProcessResult mavik = Run("");
  EXPECT_EQ(mavik.exit_code, 0) << mavik.out << mavik.err;
  EXPECT_EQ(mavik.err,
            "Configuration file \\\\.\\NUL: a device, not a regular file; not read.\a\r\n"
            "started\r\nbye\r\n")
      << "NUL reads as empty";

  Win32TempDir folder_case;
  ASSERT_TRUE(CreateDirectoryA(folder_case.PathOf("mavik.cfg").c_str(), nullptr));
  const std::string exe = folder_case.PathOf("mavik.exe");
  ASSERT_TRUE(CopyFileA((ProgramFolder() + "\\mavik.exe").c_str(), exe.c_str(), FALSE));
  ProcessResult stopped = RunProcess("\"" + exe + "\"", folder_case.path(), "");
  EXPECT_EQ(stopped.exit_code, 166) << stopped.out << stopped.err;
  ExpectInOrder(stopped.err, {"Configuration file " + folder_case.PathOf("mavik.cfg") +
                                  ": a directory, not a regular file; cannot be read.\a\r\n",
                              "Program terminated\a\r\n"});
}

BOOL WINAPI IgnoreControl(DWORD) { return TRUE; }

// A Ctrl-C at the console stops the waiter through its shutdown sequence.
// It needs a console to send it through: Wine gives one when it runs in a
// terminal, and .ci/run runs this test so.
TEST_F(MavikExeWin32Test, CtrlCAtTheConsoleEndsThroughTheShutdown) {
  HANDLE console = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console to send a Ctrl-C through";
  CloseHandle(console);
  dir_.Write("mavik.cfg",
             CrLfConfig({"logfile=mavik.log", "wait=??-???-1999, 00:00:00 echo never>never.txt",
                         "bye.command=echo bye>bye.txt"}));
  dir_.Write("mavik.log", "");
  std::string exe = dir_.PathOf("mavik.exe");
  ASSERT_TRUE(CopyFileA((ProgramFolder() + "\\mavik.exe").c_str(), exe.c_str(), FALSE));

  // The Ctrl-C goes to every process of the console, this one too.
  SetConsoleCtrlHandler(IgnoreControl, TRUE);
  Win32Process mavik("\"" + exe + "\"", dir_.path(), /*detached=*/false);
  bool waiting = mavik.WaitForOut("Started @ ");
  if (waiting) GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  int code = mavik.Wait();
  SetConsoleCtrlHandler(IgnoreControl, FALSE);
  ProcessResult result = mavik.Result();
  ASSERT_TRUE(waiting) << result.out;
  EXPECT_EQ(code, 255) << result.out;
  // The command line ends in the blank before the (empty) parameters; echo keeps it.
  EXPECT_EQ(dir_.Read("bye.txt"), "bye \r\n");
  EXPECT_EQ(FromBegin(LogMessages(dir_.Read("mavik.log")), "MAVIK.EXE"),
            Logged("MAVIK.EXE", {"+ BEGIN {Main}", "- END   {Main}", "echo bye>bye.txt",
                                 "ret: (Ex=  0;Er=  0)", "- Normal shutdown", ""}));
}

// While a command runs, a Ctrl-C at the console is the command's: the
// waiter goes on after it and ends later by its ESC, with exit code 0.
TEST_F(MavikExeWin32Test, CtrlCAtTheConsoleDuringACommandIsTheCommands) {
  HANDLE console = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console to send a Ctrl-C through";
  CloseHandle(console);
  dir_.Write("mavik.cfg",
             CrLfConfig({"logfile=mavik.log", "wait=??-???-????, ??:??:?? ping -n 4 127.0.0.1"}));
  dir_.Write("mavik.log", "");
  std::string exe = dir_.PathOf("mavik.exe");
  ASSERT_TRUE(CopyFileA((ProgramFolder() + "\\mavik.exe").c_str(), exe.c_str(), FALSE));

  SetConsoleCtrlHandler(IgnoreControl, TRUE);
  Win32Process mavik("\"" + exe + "\"", dir_.path(), /*detached=*/false);
  bool running = mavik.WaitForOut("Start number 1 at this session...");
  if (running) {
    Sleep(300);  // into the command
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    mavik.Type("\x1b");
  }
  int code = mavik.Wait();
  SetConsoleCtrlHandler(IgnoreControl, FALSE);
  ProcessResult result = mavik.Result();
  ASSERT_TRUE(running) << result.out;
  EXPECT_EQ(code, 0) << result.out;
  ExpectInOrder(result.out, {"Start number 1 at this session...", "You are in mavik again!\r\n",
                             "Exit - ESC pressing!\r\n", "Mavik: done\r\n"});
  std::vector<std::string> log = FromBegin(LogMessages(dir_.Read("mavik.log")), "MAVIK.EXE");
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[4].substr(13, 9), "ret: (Ex=");
  const std::vector<std::string> end =
      Logged("MAVIK.EXE", {": ESC event  :", "- END   {Main}", "- Normal shutdown", ""});
  EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()), end);
}

}  // namespace
}  // namespace mavik::e2e
