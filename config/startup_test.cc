/*
 * Runs the start-up on the fakes of a TestProgram, whose configuration files, logs, screen and
 * started commands a test can fill and compare. The fixture tests write the configuration texts
 * first, call Startup once, and then check what the phases left behind. The order of opened files
 * and store texts shows which phase ran when, and so does the choice of log, since many lines go
 * to the log file listed last at that moment.
 */
#include "config/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "config/shutdown.h"
#include "program/store_access.h"
#include "store/block_list.h"
#include "support/fields.h"
#include "tests/test_program.h"
#include "tests/test_texts.h"

namespace mavik {
namespace {

using Texts = std::vector<std::string>;

constexpr char kMainCf[] = "/opt/mavik/mavik.cf";  // from the fake's program path
constexpr char kMainCfg[] = "/opt/mavik/mavik.cfg";

struct StartupTest : ::testing::Test {
  StartupTest() {
    // The logs exist before the start, so WriteLog appends to them without a "Created at" header
    // and the tests can compare whole logs.
    for (const char* log : {"main.log", "a.log", "b.log", "x.log"}) t.log_files.files[log] = "";
  }
  int Startup() {
    // Gives -1 when ConfigStartup returns normally, and the exit code, such as 67, when it ends in
    // a stop.
    return ExitCodeOf([&] { ConfigStartup(t.program); });
  }
  std::string& Cfg(const std::string& name) { return t.read_files.files[name]; }
  Texts Log(const std::string& name) { return LogFields(t.log_files.files[name]); }
  Texts Opened() { return t.read_files.opened; }

  TestProgram t;
};

TEST(CompiledMainFileNameTest, ExtensionReplacedElseAppended) {
  // An extension needs a dot as fourth character from the end and neither dot nor slash after it.
  // "/opt/a.b.c" ends in ".b.c", where the second dot rules it out; "/opt/y.a/b" ends in ".a/b",
  // where the slash does; "run.sh" ends in "n.sh", with no dot in place. "abc" is too short to be
  // looked at.
  struct Case {
    const char* path;
    const char* compiled;
  } cases[] = {
      {"C:\\UTIL\\SCHED.EXE", "C:\\UTIL\\SCHED.cf"},
      {"/opt/x/sched.exe", "/opt/x/sched.cf"},
      {"/usr/local/bin/mavik", "/usr/local/bin/mavik.cf"},
      {"/opt/x/nightly", "/opt/x/nightly.cf"},
      {"", ".cf"},
      {"/opt/x.d/tool", "/opt/x.d/tool.cf"},
      {"/opt/a.b.c", "/opt/a.b.c.cf"},
      {"/opt/ab.tar.gz", "/opt/ab.tar.gz.cf"},
      {"/opt/y.a/b", "/opt/y.a/b.cf"},
      {"/opt/x/run.sh", "/opt/x/run.sh.cf"},
      {"abc", "abc.cf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompiledMainFileName(c.path), c.compiled) << c.path;
  }
}

TEST(StartupTestCases, LooksForItsFilesByItsOwnName) {
  struct Case {
    const char* path;
    const char* cf;
    const char* cfg;
  } cases[] = {
      {"/opt/mavik/mavik", kMainCf, kMainCfg},
      {"/opt/mavik/nightly", "/opt/mavik/nightly.cf", "/opt/mavik/nightly.cfg"},
      {"C:\\UTIL\\SCHED.EXE", "C:\\UTIL\\SCHED.cf", "C:\\UTIL\\SCHED.cfg"},
      {"", ".cf", ".cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TestProgram p;
    p.platform.program_path = c.path;
    ConfigStartup(p.program);
    // Neither file exists, so the quiet test open of the compiled one fails and the loader does
    // not open it a second time; the failed attempts are recorded too.
    EXPECT_EQ(p.read_files.opened, (Texts{c.cf, c.cfg}));
  }
}

TEST_F(StartupTest, NoFilesAtAll) {
  EXPECT_EQ(Startup(), -1);
  EXPECT_EQ(LogFields(t.log_files.files["con"]), FittedFields({"+! Open /opt/mavik/mavik.cfg"}));
  EXPECT_TRUE(StoreTexts(t.program).empty());
  EXPECT_EQ(t.terminal.screen, "");
  EXPECT_TRUE(t.runner.started.empty());
  EXPECT_EQ(LogFields(t.terminal.report), FittedFields({"+ BEGIN {Main}"}));
}

TEST_F(StartupTest, EmptiesTheStoreAndInstallsTheShutdownFirst) {
  // A store entry is two nodes, key then value, with the key in upper case as CountKey compares
  // it. Without the Clear at the start, "stale" would be echoed ahead of "fresh".
  AppendStoreText(t.program, "ECHO");
  AppendStoreText(t.program, "stale");
  Cfg(kMainCfg) = "echo=fresh\n";
  Startup();
  EXPECT_EQ(StoreTexts(t.program), (Texts{"ECHO", "fresh"}));
  EXPECT_EQ(t.terminal.screen, "fresh\n");
  EXPECT_EQ(t.program.exit.procedure, &ConfigShutdown);
}

TEST_F(StartupTest, CompiledMainFileComesBeforeTheTextOne) {
  Cfg(kMainCf) = CompiledPair("ECHO", "from cf") + CompiledPair("LOGFILE", "a.log");
  Cfg(kMainCfg) = "echo=from cfg\nlogfile=b.log\n";
  Startup();
  // Tried once quietly, then opened by the loader, then the text file.
  EXPECT_EQ(Opened(), (Texts{kMainCf, kMainCf, kMainCfg}));
  EXPECT_EQ(StoreTexts(t.program),
            (Texts{"ECHO", "from cf", "LOGFILE", "a.log", "ECHO", "from cfg", "LOGFILE", "b.log"}));
  EXPECT_EQ(t.terminal.screen, "from cf\nfrom cfg\n");
  // The compiled main file is not a load entry: no load line of its own.
  EXPECT_EQ(Log("a.log"), Texts{});
  EXPECT_EQ(Log("b.log"), FittedFields({"< load mavik.cfg", "+ BEGIN {Main}"}));
}

TEST_F(StartupTest, IncludesLastListedFirstAndTheirLoadsButNotTheirIncludes) {
  Cfg(kMainCfg) = "logfile=main.log\ninclude=a.cfg\ninclude=b.cfg\n";
  Cfg("a.cfg") = "logfile=a.log\necho=A\n";
  Cfg("b.cfg") = "logfile=b.log\necho=B\ninclude=c.cfg\nload=b.cf\n";
  Cfg("c.cfg") = "echo=C\n";
  Cfg("b.cf") = CompiledPair("ECHO", "from b.cf");
  EXPECT_EQ(Startup(), -1);

  // Two includes are counted, then read as n = 2 and n = 1; the entry for c.cfg becomes number 3
  // after that count. b.cf waits until both includes are read, because load entries are a later
  // phase.
  EXPECT_EQ(Opened(), (Texts{kMainCf, kMainCfg, "b.cfg", "a.cfg", "b.cf"}));
  // B's entries stand before A's, so A's log file is the last-listed one.
  EXPECT_EQ(t.terminal.screen, "B\nA\nfrom b.cf\n");
  EXPECT_EQ(CountKey(t.program, "include"), 3);  // c.cfg stored, never read
  // The load line of a text file lands in the log listed last once that file is read, while the
  // line for b.cf comes from the load loop and goes to all three logs.
  EXPECT_EQ(Log("main.log"), FittedFields({"< load mavik.cfg", "< load b.cf"}));
  EXPECT_EQ(Log("b.log"), FittedFields({"< load b.cfg", "< load b.cf"}));
  EXPECT_EQ(Log("a.log"), FittedFields({"< load a.cfg", "< load b.cf", "+ BEGIN {Main}"}));
}

TEST_F(StartupTest, LoadEntriesAreCountedAgainBeforeEveryPass) {
  Cfg(kMainCfg) = "load=one.cf\nlogfile=x.log\n";
  Cfg("one.cf") = CompiledPair("LOAD", "two.cf") + CompiledPair("ECHO", "one");
  Cfg("two.cf") = CompiledPair("ECHO", "two") + CompiledPair("LOAD", "Dir/Three.CF");
  Cfg("Dir/Three.CF") = CompiledPair("ECHO", "three");
  Startup();
  // The count grows while the loop runs: 1 before one.cf, 2 after it, 3 after two.cf, and still 3
  // when n reaches 4, which ends the loop.
  EXPECT_EQ(Opened(), (Texts{kMainCf, kMainCfg, "one.cf", "two.cf", "Dir/Three.CF"}));
  EXPECT_EQ(t.terminal.screen, "one\ntwo\nthree\n");
  // Load lines name the entry as it stands, directory and case kept.
  EXPECT_EQ(Log("x.log"), FittedFields({"< load mavik.cfg", "< load one.cf", "< load two.cf",
                                        "< load Dir/Three.CF", "+ BEGIN {Main}"}));
}

TEST_F(StartupTest, ACompiledFileThatLoadsItselfEndsInTheMemoryStop) {
  Cfg(kMainCfg) = "logfile=x.log\nload=self.cf\nbye.echo=bye\n";
  Cfg("self.cf") = CompiledPair("LOAD", "self.cf");
  EXPECT_EQ(Startup(), 67);
  EXPECT_NE(t.terminal.screen.find("Memory or I/O error. Possibly out of memory.\a\n"
                                   "Program terminated\a\nbye\n"),
            std::string::npos);
  Texts log = Log("x.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), FittedFields({"+ BEGIN {Main}"})[0]), 0);
  ASSERT_GE(log.size(), 3u);
  // How many load lines for self.cf come before depends on how many passes fit in memory, so just
  // the tail is compared; the size check above keeps end() - 3 inside the vector.
  EXPECT_EQ(Texts(log.end() - 3, log.end()),
            FittedFields({"- END   {Main}", "- Normal shutdown", ""}));
}

TEST_F(StartupTest, AStopWhileLoadingRunsTheShutdownOnWhatWasLoaded) {
  // The whole text is stored before its load entry is followed, so the bye entries are there for
  // the shutdown. "never" is stored too, but echoes come after the loads and are not reached.
  Cfg(kMainCfg) = "logfile=x.log\nbye.echo=bye\nbye.command=tidy\nload=missing.cf\necho=never\n";
  EXPECT_EQ(Startup(), 67);
  EXPECT_EQ(t.terminal.screen,
            "Memory or I/O error. Possibly out of memory.\a\nProgram terminated\a\nbye\n");
  ASSERT_EQ(t.runner.started.size(), 1u);
  EXPECT_EQ(t.runner.started[0].text, "tidy ");
  EXPECT_EQ(Log("x.log"), FittedFields({"< load mavik.cfg", "- END   {Main}", "tidy ",
                                        "ret: (Ex=  0;Er=  0)", "- Normal shutdown", ""}));
  EXPECT_EQ(t.end.terminations, 1);
}

TEST_F(StartupTest, EchoLinesInStoreOrderExpanded) {
  Cfg(kMainCfg) = "echo=one\necho=\nname=three\necho= %name% \n";
  Startup();
  EXPECT_EQ(t.terminal.screen, "one\n\n three \n");
}

TEST_F(StartupTest, TwoLogFilesGetExactlyTheirLines) {
  Cfg(kMainCfg) = "logfile=a.log\nlogfile=b.log\nload=x.cf\ncommand=Echo Hi\ncommand=true\n";
  Cfg("x.cf") = "";
  t.runner.result.exit_word = 3;
  Startup();
  ASSERT_EQ(t.runner.started.size(), 2u);
  EXPECT_EQ(t.runner.started[0].interpreter, "/bin/sh");
  EXPECT_EQ(t.runner.started[0].text, "Echo Hi ");
  EXPECT_EQ(t.runner.started[1].text, "true ");
  // Load lines of load entries to all; the rest to the last-listed one only.
  EXPECT_EQ(Log("a.log"), FittedFields({"< load x.cf"}));
  EXPECT_EQ(Log("b.log"),
            FittedFields({"< load mavik.cfg", "< load x.cf", "echo hi ", "ret: (Ex=  3;Er=  0)",
                          "true ", "ret: (Ex=  3;Er=  0)", "+ BEGIN {Main}"}));
  EXPECT_EQ(t.terminal.report, "");
}

TEST_F(StartupTest, WithoutLogFileEverythingLoggedGoesToStandardOutput) {
  // LogToAll loops over zero "logfile" entries and writes nothing, whereas LastListedLogFile gives
  // an empty name, which WriteLog takes as standard output.
  Cfg(kMainCfg) = "load=x.cf\ncommand=true\n";
  Cfg("x.cf") = "";
  Startup();
  // The load entry's line has nowhere to go.
  EXPECT_EQ(LogFields(t.terminal.report),
            FittedFields({"< load mavik.cfg", "true ", "ret: (Ex=  0;Er=  0)", "+ BEGIN {Main}"}));
}

TEST_F(StartupTest, CommandsLogToTheLogFileListedLastWhenTheyRun) {
  // A command's own lines go to the log named last at that moment; the store
  // is complete by then, so that is the last "logfile" of all the files.
  Cfg(kMainCfg) = "logfile=a.log\ncommand=true\ninclude=b.cfg\n";
  Cfg("b.cfg") = "logfile=b.log\n";
  Startup();
  // b.cfg had not been read when the line for mavik.cfg was logged, so a.log was still the one
  // listed last.
  EXPECT_EQ(Log("a.log"), FittedFields({"< load mavik.cfg"}));
  EXPECT_EQ(Log("b.log"),
            FittedFields({"< load b.cfg", "true ", "ret: (Ex=  0;Er=  0)", "+ BEGIN {Main}"}));
}

}  // namespace
}  // namespace mavik
