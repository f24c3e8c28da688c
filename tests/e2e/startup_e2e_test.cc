// Configuration start-up end to end: the real binary reads real files from a
// temporary directory, found by the name it was started under. Every log file
// is created empty beforehand, so no line waits for the creation retries, and
// a configuration without "wait" entries ends the run at once.

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/test_texts.h"

namespace mavik::e2e {
namespace {

// A compiled file of key and value pairs; keys as the store holds them.
std::string Compiled(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  std::string file;
  for (const auto& [key, value] : entries) file += CompiledRecord(key) + CompiledRecord(value);
  return file;
}

// Without a terminal: the screen channel is standard error, which Screen()
// gives apart from standard output.
MavikOptions Plain(std::string name = "mavik") {
  MavikOptions options;
  options.name = std::move(name);
  options.pseudo_terminal = false;
  options.stdin_null = true;
  return options;
}

class StartupE2eTest : public ::testing::Test {
 protected:
  void EmptyLogs(std::initializer_list<std::string> names) {
    for (const std::string& name : names) dir_.Write(name, "");
  }

  TempDir dir_;
};

// Include files go from the last-listed to the first: B's entries stand
// before A's, so A's "logfile" is the last-listed one when the begin line
// is written.
TEST_F(StartupE2eTest, IncludesAreReadFromTheLastListedToTheFirst) {
  dir_.Write("mavik.cfg", Config({"include=a.cfg", "include=b.cfg", "echo=main"}));
  dir_.Write("a.cfg", Config({"echo=from a", "logfile=a.log"}));
  dir_.Write("b.cfg", Config({"echo=from b", "logfile=b.log"}));
  EmptyLogs({"a.log", "b.log"});

  MavikProcess mavik(dir_, Plain());
  ASSERT_EQ(mavik.Wait(), 0);

  EXPECT_EQ(mavik.Screen(), "main\nfrom b\nfrom a\n");
  // No log file was named yet when the main file's load line was written.
  EXPECT_NE(mavik.Stdout().find("MAVIK       :< load mavik.cfg "), std::string::npos)
      << mavik.Stdout();
  EXPECT_EQ(LogMessages(dir_.Read("b.log")),
            Logged({"< load b.cfg", "? ndef wait", "- END   {Main}", "- Normal shutdown", ""}));
  EXPECT_EQ(LogMessages(dir_.Read("a.log")),
            Logged({"< load a.cfg", "+ BEGIN {Main}", "? ndef wait", "- END   {Main}",
                    "- Normal shutdown", ""}));
}

// An included file's "load" entry is followed; its "include" entry is
// stored but never read.
TEST_F(StartupE2eTest, IncludedFileLoadsButDoesNotInclude) {
  dir_.Write("mavik.cfg", Config({"logfile=run.log", "include=inc.cfg"}));
  dir_.Write("inc.cfg", Config({"include=never.cfg", "load=data.cf", "echo=from inc"}));
  dir_.Write("never.cfg", Config({"echo=never read"}));
  dir_.Write("data.cf", Compiled({{"ECHO", "from data"}}));
  EmptyLogs({"run.log"});

  MavikProcess mavik(dir_, Plain());
  ASSERT_EQ(mavik.Wait(), 0);

  EXPECT_EQ(mavik.Screen(), "from inc\nfrom data\n");
  EXPECT_EQ(LogMessages(dir_.Read("run.log")),
            Logged({"< load mavik.cfg", "< load inc.cfg", "< load data.cf", "+ BEGIN {Main}",
                    "? ndef wait", "- END   {Main}", "- Normal shutdown", ""}));
}

// A compiled file that loads itself grows the store on every pass until
// memory runs out: the out-of-memory stop, not a hang, and the shutdown
// sequence on what was loaded, without a begin line.
TEST_F(StartupE2eTest, CompiledFileThatLoadsItselfEndsWithTheMemoryStop) {
  dir_.Write("mavik.cf", Compiled({{"LOAD", "mavik.cf"}}));
  dir_.Write("mavik.cfg", Config({"logfile=run.log", "bye.echo=bye after the stop"}));
  EmptyLogs({"run.log"});

  MavikProcess mavik(dir_, Plain());
  ASSERT_EQ(mavik.Wait(30000), 67);

  EXPECT_EQ(mavik.Screen(),
            "Memory or I/O error. Possibly out of memory.\a\nProgram terminated\a\n"
            "bye after the stop\n");
  const std::vector<std::string> log = LogMessages(dir_.Read("run.log"));
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(log.front(), Logged({"< load mavik.cfg"})[0]);
  // Many passes over the same file, each logged once it had loaded.
  EXPECT_EQ(log[1], Logged({"< load mavik.cf"})[0]);
  EXPECT_EQ(log[2], Logged({"< load mavik.cf"})[0]);
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            Logged({"- END   {Main}", "- Normal shutdown", ""}));
  for (const std::string& line : log) EXPECT_EQ(line.find("BEGIN"), std::string::npos);
}

// With two log files the begin line, the load line of a text file and the
// start-up commands' lines go to the second only; the load line of a
// compiled file and the shutdown lines go to both.
TEST_F(StartupE2eTest, TwoLogFilesReceiveWhatEachIsDue) {
  dir_.Write("mavik.cfg",
             Config({"logfile=one.log", "logfile=two.log", "load=extra.cf", "command=true"}));
  dir_.Write("extra.cf", Compiled({{"NOTE", "from extra"}}));
  EmptyLogs({"one.log", "two.log"});

  MavikProcess mavik(dir_, Plain());
  ASSERT_EQ(mavik.Wait(), 0);

  EXPECT_EQ(LogMessages(dir_.Read("one.log")),
            Logged({"< load extra.cf", "? ndef wait", "- END   {Main}", "- Normal shutdown", ""}));
  EXPECT_EQ(LogMessages(dir_.Read("two.log")),
            Logged({"< load mavik.cfg", "< load extra.cf", "true", "ret: (Ex=  0;Er=  0)",
                    "+ BEGIN {Main}", "? ndef wait", "- END   {Main}", "- Normal shutdown", ""}));
  // Nothing of the log went to standard output.
  EXPECT_EQ(mavik.Stdout().find("MAVIK       :"), std::string::npos) << mavik.Stdout();
}

// The name the program was started under, a symbolic link's own name, picks
// the configuration: a trailing ".xxx" gives way to ".cf", anything else
// keeps its letters. The compiled file is read before the text file.
struct NameCase {
  std::string started_as;
  std::string base;   // of base.cf and base.cfg
  std::string field;  // the program field of its log lines: 8.3 letters at most
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.started_as; }

class ProgramNameTest : public StartupE2eTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ProgramNameTest, OwnNamePicksTheConfiguration) {
  const NameCase& c = GetParam();
  dir_.Write("mavik.cf", Compiled({{"ECHO", "wrong compiled file"}}));
  dir_.Write("mavik.cfg", Config({"echo=wrong text file"}));
  dir_.Write(c.base + ".cf", Compiled({{"ECHO", "compiled " + c.base}}));
  dir_.Write(c.base + ".cfg", Config({"echo=text " + c.base, "logfile=run.log"}));
  EmptyLogs({"run.log"});

  MavikProcess mavik(dir_, Plain(c.started_as));
  ASSERT_EQ(mavik.Wait(), 0);

  EXPECT_EQ(mavik.Screen(), "compiled " + c.base + "\ntext " + c.base + "\n");
  EXPECT_EQ(LogMessages(dir_.Read("run.log")),
            Logged({"< load " + c.base + ".cfg", "+ BEGIN {Main}", "? ndef wait", "- END   {Main}",
                    "- Normal shutdown", ""},
                   c.field));
}

INSTANTIATE_TEST_SUITE_P(Names, ProgramNameTest,
                         ::testing::Values(NameCase{"nightly", "nightly", "NIGHTLY"},
                                           NameCase{"sched.exe", "sched", "SCHED.EXE"},
                                           NameCase{"run.a.b", "run.a.b", "RUN.A.B"},
                                           NameCase{"job.2027", "job.2027", "JOB.202"}),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                           std::string name;
                           for (char c : info.param.started_as) {
                             if (c != '.') name += c;
                           }
                           return name;
                         });

// Files written here end their lines with LF alone; CR and CR LF end lines
// as well.
class LineEndTest : public StartupE2eTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(LineEndTest, ConfigurationIsReadLineByLine) {
  dir_.Write("mavik.cfg",
             Config({"echo=one", "; a comment", "echo=two", "echo=three"}, GetParam()));

  MavikProcess mavik(dir_, Plain());
  ASSERT_EQ(mavik.Wait(), 0);

  EXPECT_EQ(mavik.Screen(), "one\ntwo\nthree\n");
}

INSTANTIATE_TEST_SUITE_P(Ends, LineEndTest, ::testing::Values("\n", "\r\n", "\r"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return std::string(info.param == "\n"     ? "Lf"
                                              : info.param == "\r\n" ? "CrLf"
                                                                     : "Cr");
                         });

// Neither main file: the open message goes to the console device (standard
// error without a terminal) and the begin line to standard output.
TEST_F(StartupE2eTest, WithoutAnyConfigurationTheRunStillBeginsAndEnds) {
  MavikProcess mavik(dir_, Plain());
  ASSERT_EQ(mavik.Wait(), 0);

  const std::string screen = mavik.Screen();
  EXPECT_EQ(screen.rfind("MAVIK       :...", 0), 0u) << screen;
  EXPECT_NE(screen.find("/mavik.cfg at "), std::string::npos) << screen;
  EXPECT_NE(mavik.Stdout().find("MAVIK       :+ BEGIN {Main}       at "), std::string::npos)
      << mavik.Stdout();
}

}  // namespace
}  // namespace mavik::e2e
