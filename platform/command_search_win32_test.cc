// Finding a command's program as cmd.exe does, on real files: PATH folders
// split at ';', the extensions of PATHEXT, names with their folder, and the
// interpreter's own commands.

#include <gtest/gtest.h>

#include <string>

#include "platform/command_search.h"
#include "platform/environment_fake.h"
#include "tests/e2e/harness_win32.h"

namespace mavik {
namespace {

TEST(CommandSearchWin32Test, FindsProgramsAsCmdDoes) {
  e2e::Win32TempDir dir;
  ASSERT_TRUE(CreateDirectoryA(dir.PathOf("bin").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(dir.PathOf("tools").c_str(), nullptr));
  dir.Write("bin\\backup.exe", "MZ");
  dir.Write("tools\\nightly.cmd", "@echo off\r\n");
  dir.Write("tools\\notes.txt", "");
  dir.Write("tools\\script.py", "");
  FakeEnvironment environment;
  environment.variables["PATH"] = dir.PathOf("bin") + ";;\"" + dir.PathOf("tools") + "\"";
  struct Case {
    std::string word;
    bool found;
  } const cases[] = {
      {"backup", true},
      {"BACKUP.EXE", true},
      {"nightly", true},
      {"notes", false},  // .TXT is not one of PATHEXT's
      {"script.py", true},
      {"missing", false},
      {dir.PathOf("bin\\backup"), true},
      {dir.PathOf("bin") + "/backup.exe", true},
      {dir.PathOf("bin\\nightly"), false},  // a folder named: no PATH search
      {"\"" + dir.PathOf("bin\\backup.exe") + "\"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramFound(c.word, environment), c.found) << c.word;

  // PATHEXT names the extensions tried.
  environment.variables["PATHEXT"] = ".TXT";
  EXPECT_TRUE(ProgramFound("notes", environment));
  EXPECT_FALSE(ProgramFound("backup", environment));
}

TEST(CommandSearchWin32Test, WordsAndCodesOfCmd) {
  for (const char* word : {"echo", "DIR", "Copy", "type", "start"}) {
    EXPECT_TRUE(IsInterpreterCommand(word)) << word;
  }
  for (const char* word : {"ls", "cat", "printf", "backup"}) {
    EXPECT_FALSE(IsInterpreterCommand(word)) << word;
  }
  EXPECT_TRUE(NamesItsFolder("C:backup"));
  EXPECT_TRUE(NamesItsFolder("bin\\backup"));
  EXPECT_TRUE(NamesItsFolder("bin/backup"));
  EXPECT_FALSE(NamesItsFolder("backup.exe"));
  // cmd.exe's 9009, as the exit word keeps it.
  EXPECT_EQ(NotFoundExitCode(), 49);
}

}  // namespace
}  // namespace mavik
