#include "logging/log_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <string>

#include "platform/error_text.h"
#include "program/store_access.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

constexpr char kWarning[] = "Warning: Can't find and open log-file!\n";
constexpr char kRule[] = "--------------------------------------------------------------\n";

// A program on fakes whose generator is seeded, as at start.
struct LogWriterTest : ::testing::Test {
  LogWriterTest() { StartLogWriter(t.program); }

  std::string MaxAvail() { return std::to_string(t.heap.LargestFree()); }
  void Log(const ShortString& message, const ShortString& file) {
    WriteLog(t.program, message, file);
  }

  TestProgram t;
};

TEST_F(LogWriterTest, LineLayoutToTheCharacter) {
  // The clock stands at 2027-01-05 03:04:05.06.
  struct Case {
    const char* program_path;
    const char* message;
    const char* start;  // program field, ':' and message field
  } cases[] = {
      {"C:\\W.EXE", "+ BEGIN {Main}", "W.EXE       :+ BEGIN {Main}      "},
      {"/opt/mavik/mavik", "abc", "MAVIK       :abc                 "},
      {"/opt/mavik/mavik", "exactly twenty chars", "MAVIK       :exactly twenty chars"},
      {"/opt/mavik/mavik", "twenty-one characters", "MAVIK       :...ty-one characters"},
      {"/opt/mavik/mavik", "a message far longer than the field",
       "MAVIK       :...er than the field"},
      {"", "no path", "            :no path             "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    t.log_files.files["x.log"] = "";
    t.platform.program_path = c.program_path;
    Log(c.message, "x.log");
    std::string expected =
        std::string(c.start) + " at  5-JAN-2027, 03:04:05.06 (MaxAvail=" + MaxAvail() + ")\n";
    EXPECT_EQ(t.log_files.files["x.log"], expected);
    EXPECT_EQ(expected.size(), 73 + MaxAvail().size() + 1);  // and the line end
  }
}

// Where the system's line end is CR LF, every line written has it: the
// header of a new file, the log lines, the empty line, standard output.
TEST_F(LogWriterTest, EveryLineEndsWithThePlatformsLineEnd) {
  t.platform.line_end = "\r\n";
  Log("first", "new.log");
  Log("", "new.log");
  Log("to standard output", "");
  const std::string& text = t.log_files.files["new.log"];
  std::size_t lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    ++lines;
    EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "a bare LF at " << i;
  }
  EXPECT_EQ(lines, 4u);  // header, rule, line, empty line
  EXPECT_EQ(text.substr(text.size() - 5), ")\r\n\r\n");
  ASSERT_GE(t.terminal.report.size(), 3u);
  EXPECT_EQ(t.terminal.report.substr(t.terminal.report.size() - 3), ")\r\n");
}

TEST(ProgramFieldTest, NameAndExtensionOfTheProgramPath) {
  struct Case {
    const char* path;
    const char* field;
  } cases[] = {
      {"C:\\UTIL\\SCHED.EXE", "SCHED.EXE   "},
      {"/opt/x/nightly-backup", "NIGHTLY-    "},
      {"", "            "},
      {"/usr/local/bin/mavik", "MAVIK       "},
      {"/home/u/verylongname.extension", "VERYLONG.EXT"},
      {"archive.tar.gz", "ARCHIVE.TAR "},
      {"A:b.c", "B.C         "},
      {"/opt/dir.d/tool", "TOOL        "},
      {"/opt/ my\tprog.e", "MY PROG.E   "},
      {"/opt/x/", "            "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgramField(c.path), c.field) << c.path;
  }
}

TEST_F(LogWriterTest, ExistingFileGetsOneLineAfterOneAttempt) {
  t.log_files.files["x.log"] = "earlier line\n";
  Log("hello", "x.log");

  EXPECT_EQ(t.log_files.open_attempts, 1);
  EXPECT_EQ(t.log_files.creations, 0);
  EXPECT_TRUE(t.terminal.pauses.empty());
  EXPECT_EQ(t.log_files.OpenCount(), 0);
  const std::string& text = t.log_files.files["x.log"];
  EXPECT_EQ(text.substr(0, 13), "earlier line\n");
  EXPECT_EQ(text.substr(13, 33), "MAVIK       :hello" + std::string(15, ' '));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  // One write carries the whole line.
  EXPECT_EQ(std::count(t.log_files.calls.begin(), t.log_files.calls.end(), "write x.log"), 1);
}

TEST_F(LogWriterTest, MissingFileIsCreatedWithHeaderAfter25Attempts) {
  std::int64_t before = t.clock.NowMs();
  Log("first", "x.log");

  EXPECT_EQ(t.log_files.open_attempts, 25);
  EXPECT_EQ(t.log_files.creations, 1);
  ASSERT_EQ(t.terminal.pauses.size(), 25u);
  std::int64_t paused = 0;
  for (int ms : t.terminal.pauses) {
    EXPECT_GE(ms, 0);
    EXPECT_LE(ms, 499);
    paused += ms;
  }
  // Drawn afresh each time, not one figure 25 times.
  EXPECT_GT(std::set<int>(t.terminal.pauses.begin(), t.terminal.pauses.end()).size(), 1u);
  EXPECT_EQ(t.clock.NowMs() - before, paused);

  // The clock has not moved since the creation: the header's stamp is now.
  std::string stamp = NowStamp(t.program).str();
  EXPECT_EQ(t.log_files.files["x.log"], "Created at " + stamp + " by LOGGER (external proc.)\n" +
                                            kRule + "MAVIK       :first" + std::string(15, ' ') +
                                            " at " + stamp + " (MaxAvail=" + MaxAvail() + ")\n");
  EXPECT_EQ(t.log_files.OpenCount(), 0);
  EXPECT_TRUE(t.terminal.screen.empty());
}

TEST_F(LogWriterTest, HeaderOnlyOnCreation) {
  Log("", "x.log");
  Log("second", "x.log");
  Log("", "x.log");

  const std::string& text = t.log_files.files["x.log"];
  std::string header_end = std::string(kRule);
  std::size_t rule = text.find(header_end);
  ASSERT_NE(rule, std::string::npos);
  EXPECT_EQ(text.find("Created at "), 0u);
  EXPECT_EQ(text.find("Created at ", 1), std::string::npos);
  // The empty message of the creating call is a bare line end after the header.
  std::string rest = text.substr(rule + header_end.size());
  EXPECT_EQ(rest.substr(0, 1), "\n");
  EXPECT_EQ(rest.substr(1, 19), "MAVIK       :second");
  EXPECT_EQ(rest.substr(rest.size() - 3), ")\n\n");
  EXPECT_EQ(t.log_files.creations, 1);
  EXPECT_EQ(t.log_files.open_attempts, 27);
}

TEST_F(LogWriterTest, EmptyMessageIsABareLineEnd) {
  t.log_files.files["x.log"] = "a\n";
  Log("", "x.log");
  EXPECT_EQ(t.log_files.files["x.log"], "a\n\n");
}

TEST_F(LogWriterTest, FailedCreationWarnsOnTheScreenAndReturns) {
  t.log_files.fail_create = true;
  EXPECT_EQ(ExitCodeOf([&] { Log("lost", "x.log"); }), -1);
  // The system's own words for the refusal, whichever system this is.
  const std::string named = std::string(kWarning) + "Log file x.log: " + ErrorText(-EACCES) + ".\n";
  EXPECT_EQ(t.terminal.screen, named);
  EXPECT_EQ(t.log_files.files.count("x.log"), 0u);
  EXPECT_TRUE(t.terminal.report.empty());

  // Nothing is remembered but the naming: the next line starts afresh with
  // 25 attempts, and its warning comes alone.
  Log("lost too", "x.log");
  EXPECT_EQ(t.log_files.open_attempts, 50);
  EXPECT_EQ(t.terminal.pauses.size(), 50u);
  EXPECT_EQ(t.terminal.screen, named + kWarning);
}

// A directory or a file without write access exists, so creating it is
// refused too; it is not waited for a second time. The reason named is the
// opening's, not that of the creation (which says only that it exists).
TEST(LogWriterTestCases, NameThatStaysRefusedWarnsAfter25Attempts) {
  const std::map<int, std::string> reasons = {{EISDIR, ErrorText(-EISDIR)},
                                              {EACCES, ErrorText(-EACCES)}};
  for (const auto& [error, reason] : reasons) {
    TestProgram p;
    StartLogWriter(p.program);
    p.log_files.open_errors["x.log"] = error;
    WriteLog(p.program, "lost", "x.log");
    EXPECT_EQ(p.log_files.open_attempts, 25) << error;
    EXPECT_EQ(p.terminal.pauses.size(), 25u) << error;
    EXPECT_EQ(p.log_files.creations, 0) << error;
    EXPECT_EQ(p.terminal.screen, kWarning + ("Log file x.log: " + reason + ".\n")) << error;
    EXPECT_EQ(p.log_files.files.count("x.log"), 0u) << error;
  }
}

// Another program holds the file through all 25 attempts: it must be
// appended to once it is free, never replaced.
TEST_F(LogWriterTest, FileBusyThroughAllAttemptsIsAppendedNotReplaced) {
  t.log_files.files["x.log"] = "theirs\n";
  t.log_files.refuse_opens["x.log"] = 30;
  Log("mine", "x.log");

  EXPECT_EQ(t.log_files.creations, 0);
  EXPECT_EQ(t.log_files.open_attempts, 31);
  EXPECT_EQ(t.terminal.pauses.size(), 30u);
  const std::string& text = t.log_files.files["x.log"];
  EXPECT_EQ(text.substr(0, 7), "theirs\n");
  EXPECT_EQ(text.substr(7, 17), "MAVIK       :mine");
  EXPECT_EQ(text.find("Created at"), std::string::npos);
  EXPECT_TRUE(t.terminal.screen.empty());
}

TEST_F(LogWriterTest, FileCreatedByAnotherWhileWaitingIsAppendedTo) {
  t.terminal.on_pause = [&] {
    if (t.terminal.pauses.size() == 25) t.log_files.files["x.log"] = "Created by them\n";
  };
  Log("mine", "x.log");

  EXPECT_EQ(t.log_files.creations, 0);
  const std::string& text = t.log_files.files["x.log"];
  EXPECT_EQ(text.substr(0, 16), "Created by them\n");
  EXPECT_EQ(text.substr(16, 17), "MAVIK       :mine");
  EXPECT_TRUE(t.terminal.screen.empty());
}

TEST_F(LogWriterTest, EndOfFileMarkInTheLast128BytesIsCut) {
  struct Case {
    const char* name;
    std::string before;
    std::string kept;
  } cases[] = {
      {"mark at the end", "old\n\x1A", "old\n"},
      {"mark and what follows", "old\n\x1Agarbage\x1Amore", "old\n"},
      {"mark alone", "\x1A", ""},
      {"mark 128 from the end", "\x1A" + std::string(127, 'x'), ""},
      {"mark 129 from the end", "\x1A" + std::string(128, 'x'), "\x1A" + std::string(128, 'x')},
      {"first mark in the window", "\x1A" + std::string(150, 'x') + "\x1Ay\x1A",
       "\x1A" + std::string(150, 'x')},
      {"no mark", "old\n", "old\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.log_files.files["x.log"] = c.before;
    Log("new", "x.log");
    const std::string& text = t.log_files.files["x.log"];
    ASSERT_GE(text.size(), c.kept.size());
    EXPECT_EQ(text.substr(0, c.kept.size()), c.kept);
    EXPECT_EQ(text.substr(c.kept.size(), 16), "MAVIK       :new");
  }
}

TEST_F(LogWriterTest, DeviceIsNeitherPositionedNorGivenAHeader) {
  t.log_files.files["con"] = "x\x1A";
  Log("to the console", "con");
  EXPECT_EQ(t.log_files.open_attempts, 1);
  EXPECT_EQ(t.log_files.creations, 0);
  EXPECT_EQ(t.log_files.files["con"].substr(0, 2), "x\x1A");
  EXPECT_EQ(t.log_files.files["con"].substr(2, 27), "MAVIK       :to the console");
  EXPECT_EQ(t.log_files.OpenCount(), 0);
}

TEST_F(LogWriterTest, EmptyNameIsStandardOutput) {
  Log("to stdout", "");
  Log("", "");
  EXPECT_TRUE(t.log_files.calls.empty());
  EXPECT_EQ(t.terminal.report,
            "MAVIK       :to stdout            at  5-JAN-2027, 03:04:05.06 "
            "(MaxAvail=" +
                MaxAvail() + ")\n\n");
}

TEST(LogWriterTestCases, FailedWriteOrCloseStopsWithItsErrorAfterClosing) {
  struct Case {
    int write_error;
    int close_error;
    const char* line;
  } cases[] = {
      {ENOSPC, 0, "Runtime error 28 at log write.\n"},
      {0, EIO, "Runtime error 5 at log close.\n"},
  };
  for (const Case& c : cases) {
    TestProgram p;
    StartLogWriter(p.program);
    p.log_files.files["x.log"] = "";
    p.log_files.write_error = c.write_error;
    p.log_files.close_error = c.close_error;
    EXPECT_EQ(ExitCodeOf([&] { WriteLog(p.program, "m", "x.log"); }),
              c.write_error + c.close_error);
    EXPECT_EQ(p.log_files.OpenCount(), 0);
    EXPECT_NE(p.terminal.report.find(c.line), std::string::npos) << p.terminal.report;
  }
}

// A disk that fills up halfway through the line: the file is cut back to its
// old length, so no half line is left for the next writer to glue onto.
TEST_F(LogWriterTest, LineThatFailsHalfwayIsCutBack) {
  for (const char* before : {"", "an earlier line\n"}) {
    TestProgram p;
    StartLogWriter(p.program);
    p.log_files.files["x.log"] = before;
    p.log_files.write_errors["x.log"] = ENOSPC;
    p.log_files.partial_bytes = 20;
    EXPECT_EQ(ExitCodeOf([&] { WriteLog(p.program, "m", "x.log"); }), ENOSPC);
    EXPECT_EQ(p.log_files.files["x.log"], before);
    EXPECT_EQ(p.log_files.OpenCount(), 0);
  }
}

// Inside the shutdown sequence a failed log file is given up: no stop, and
// nothing more is even tried on it, while another file still gets its lines.
TEST_F(LogWriterTest, FailedFileInsideTheSequenceGetsNothingMore) {
  t.program.exit.ending = true;
  t.log_files.files["full.log"] = "";
  t.log_files.files["ok.log"] = "";
  t.log_files.write_errors["full.log"] = ENOSPC;
  EXPECT_EQ(ExitCodeOf([&] {
              Log("one", "full.log");
              Log("one", "ok.log");
              Log("two", "full.log");
              Log("two", "ok.log");
            }),
            -1);
  EXPECT_EQ(std::count(t.log_files.calls.begin(), t.log_files.calls.end(), "open full.log"), 1);
  EXPECT_EQ(t.log_files.files["full.log"], "");
  EXPECT_EQ(
      std::count(t.log_files.files["ok.log"].begin(), t.log_files.files["ok.log"].end(), '\n'), 2);
  EXPECT_EQ(t.program.exit.code, ENOSPC);
}

// Once a stop is pending the attempts go on, in pauses of tens of
// milliseconds, so a line whose file is held for a while still gets in...
TEST_F(LogWriterTest, StopDuringTheAttemptsLetsTheLineFinishInShortPauses) {
  t.log_files.files["x.log"] = "";
  t.log_files.refuse_opens["x.log"] = 40;  // longer than 25 attempts
  t.terminal.on_pause = [this] {
    if (t.terminal.pauses.size() == 3) t.end.stop_requested = true;
  };
  EXPECT_EQ(ExitCodeOf([&] { Log("held", "x.log"); }), -1);
  EXPECT_EQ(t.log_files.open_attempts, 41);
  for (std::size_t i = 3; i < t.terminal.pauses.size(); ++i) {
    EXPECT_GE(t.terminal.pauses[i], 10);
    EXPECT_LE(t.terminal.pauses[i], 29);
  }
  EXPECT_NE(t.log_files.files["x.log"].find(":held"), std::string::npos);
}

// ...and a file that never opens costs at most one allowance of pauses for
// all lines together, however many lines the shutdown sequence still logs;
// the same when the program ends by its own choice (ESC, a shutdown action,
// the shutdown sequence) with no signal at all.
TEST_F(LogWriterTest, AnEndBoundsThePausesOfAllLinesTogether) {
  for (const bool signal : {true, false}) {
    SCOPED_TRACE(signal ? "a stop signal" : "the program ending");
    TestProgram p;
    StartLogWriter(p.program);
    p.program.exit.ending = true;  // the warnings do not act on the stop then
    if (signal) {
      p.end.stop_requested = true;
    } else {
      LogWriterEnding(p.program);
    }
    p.log_files.fail_create = true;
    p.log_files.files["good.log"] = "";
    std::int64_t before = p.clock.NowMs();
    for (int line = 0; line < 10; ++line) {
      WriteLog(p.program, "lost", "never.log");
      WriteLog(p.program, "kept", "good.log");
    }
    EXPECT_LE(p.clock.NowMs() - before, 2000 + 29);
    EXPECT_GE(p.clock.NowMs() - before, 2000) << "the allowance is spent, not skipped";
    EXPECT_EQ(std::count(p.terminal.screen.begin(), p.terminal.screen.end(), '\n'), 10 + 1);
    EXPECT_EQ(std::count(p.log_files.files["good.log"].begin(), p.log_files.files["good.log"].end(),
                         '\n'),
              10);
  }
}

TEST(LogWriterSeedTest, PausesFollowTheSeedAndSpreadOverTheirRange) {
  auto pauses_for = [](std::uint32_t seed) {
    TestProgram p;
    p.clock.seed = seed;
    StartLogWriter(p.program);
    for (int line = 0; line < 40; ++line) {
      p.log_files.fail_create = true;
      WriteLog(p.program, "m", "x.log");
    }
    return p.terminal.pauses;
  };
  std::vector<int> a = pauses_for(4711);
  EXPECT_EQ(a, pauses_for(4711));
  EXPECT_NE(a, pauses_for(4712));
  EXPECT_NE(pauses_for(0), pauses_for(1));  // a zero seed still draws
  ASSERT_EQ(a.size(), 1000u);
  EXPECT_GE(*std::min_element(a.begin(), a.end()), 0);
  EXPECT_LE(*std::max_element(a.begin(), a.end()), 499);
  EXPECT_LT(*std::min_element(a.begin(), a.end()), 50);
  EXPECT_GT(*std::max_element(a.begin(), a.end()), 450);
}

}  // namespace
}  // namespace mavik
