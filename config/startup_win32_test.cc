// The start-up's names beside the real program path, and a text
// configuration read from disk through the real Win32 files.

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "config/config_file.h"
#include "config/startup.h"
#include "platform/services.h"
#include "program/store_access.h"
#include "support/text.h"
#include "tests/e2e/harness_win32.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

TEST(ProgramPathWin32Test, IsTheModuleWithItsExtension) {
  std::string path = NativeProgramPath(nullptr);
  ASSERT_GT(path.size(), 3u);
  EXPECT_EQ(path.substr(1, 2), ":\\") << path;
  std::string name = path.substr(path.find_last_of('\\') + 1);
  EXPECT_EQ(UpperText(ShortString(name)).str(), "MAVIK_TESTS.EXE") << path;
  // The extension goes, as DOS's rule says, so the names sit beside it.
  std::string stem = path.substr(0, path.size() - 4);
  EXPECT_EQ(CompiledMainFileName(ShortString(path)).str(), stem + ".cf");
  EXPECT_EQ(CompiledMainFileName(ShortString("C:\\UTIL\\SCHED.EXE")).str(), "C:\\UTIL\\SCHED.cf");
}

// Lines end at CR LF, lone CR and lone LF; Ctrl-Z ends the text.
TEST(ReadFilesWin32Test, TextConfigurationFromDiskWithEveryLineEndAndCtrlZ) {
  e2e::Win32TempDir dir;
  dir.Write("t.cfg",
            "a=1\r\nb=2\rc=3\nd=4\x1A"
            "e=5\r\n");
  TestProgram t;
  t.Use(MakeNativeReadFiles(t.end));
  Program& program = t.program;
  ReadConfigFile(program, ShortString(dir.PathOf("t.cfg")));
  EXPECT_EQ(GetValue(program, "a", 1), "1");
  EXPECT_EQ(GetValue(program, "b", 1), "2");
  EXPECT_EQ(GetValue(program, "c", 1), "3");
  EXPECT_EQ(GetValue(program, "d", 1), "4");
  EXPECT_EQ(CountKey(program, "e"), 0);
}

}  // namespace
}  // namespace mavik
