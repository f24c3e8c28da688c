/*
 * Checks how a message reaches the log files that the store names, using the in-memory program,
 * terminal and log files of TestProgram. Each test fills the store with key and value pairs, sends
 * messages through LogToAll, and then compares file texts, recorded calls or terminal output.
 * Entries must be in the store before the message that should see them.
 */
#include "logging/log_fan_out.h"

#include <gtest/gtest.h>

#include <string>

#include "logging/log_writer.h"
#include "platform/error_text.h"
#include "program/store_access.h"
#include "support/text.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

struct LogFanOutTest : ::testing::Test {
  // Seeds the pause generator, which a refused open draws from.
  LogFanOutTest() { StartLogWriter(t.program); }

  // The key goes in upper case, so "LogFile" and "logfile" count as the same key.
  void Entry(const ShortString& key, const ShortString& value) {
    AppendStoreText(t.program, UpperText(key));
    AppendStoreText(t.program, value);
  }
  // The messages of a log text, one per line, cut to their field.
  static std::string Messages(const std::string& text) {
    // A full line has 12 characters of program name and a colon, so the message fills columns 13
    // to 32; an empty message leaves a bare "|". The text must be empty or end in a newline, or
    // the loop would not advance past its last line.
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      std::string line = text.substr(start, end - start);
      out += (line.size() > 33 ? line.substr(13, 20) : line) + "|";
      start = end + 1;
    }
    return out;
  }

  TestProgram t;
};

TEST_F(LogFanOutTest, NoLogFileEntryWritesNothingAnywhere) {
  Entry("echo", "hello");
  LogToAll(t.program, "m");
  EXPECT_TRUE(t.log_files.calls.empty());
  EXPECT_TRUE(t.terminal.report.empty());
  EXPECT_TRUE(t.terminal.screen.empty());
}

TEST_F(LogFanOutTest, EveryEntryInOrderAndTheSameFileTwice) {
  // Files that already exist get no "Created at" header, which would otherwise show up in
  // Messages.
  t.log_files.files["a.log"] = "";
  t.log_files.files["b.log"] = "";
  Entry("logfile", "a.log");
  Entry("echo", "between");
  Entry("LogFile", "b.log");
  Entry("logfile", "a.log");
  LogToAll(t.program, "one");
  LogToAll(t.program, "");

  EXPECT_EQ(Messages(t.log_files.files["a.log"]), "one                 |one                 |||");
  EXPECT_EQ(Messages(t.log_files.files["b.log"]), "one                 ||");
  std::vector<std::string> opens;
  for (const std::string& call : t.log_files.calls) {
    if (call.rfind("open ", 0) == 0) opens.push_back(call.substr(5));
  }
  // Two messages times three entries give six opens, as a file named twice is opened twice.
  EXPECT_EQ(opens,
            (std::vector<std::string>{"a.log", "b.log", "a.log", "a.log", "b.log", "a.log"}));
}

TEST_F(LogFanOutTest, NamesAreLookedUpAndExpandedOnEveryCall) {
  t.log_files.files["/var/log/a.log"] = "";
  t.log_files.files["/var/log/b.log"] = "";
  Entry("dir", "/var/log");
  Entry("logfile", "%dir%/a.log");
  LogToAll(t.program, "first");
  // A second entry and a changed reference are seen by the next message.
  Entry("logfile", "%dir%/b.log");
  LogToAll(t.program, "second");

  EXPECT_EQ(Messages(t.log_files.files["/var/log/a.log"]),
            "first               |second              |");
  EXPECT_EQ(Messages(t.log_files.files["/var/log/b.log"]), "second              |");
}

TEST_F(LogFanOutTest, EmptyValueIsStandardOutputAndConTheConsole) {
  Entry("none", "");
  Entry("logfile", "%none%");
  Entry("logfile", "con");
  LogToAll(t.program, "both");
  EXPECT_EQ(Messages(t.terminal.report), "both                |");
  EXPECT_EQ(Messages(t.log_files.files["con"]), "both                |");
  EXPECT_EQ(t.log_files.creations, 0);
}

TEST_F(LogFanOutTest, FileThatCannotBeCreatedCostsItsLineOnly) {
  t.log_files.files["good.log"] = "";
  t.log_files.fail_create = true;
  Entry("logfile", "missing.log");
  Entry("logfile", "good.log");
  LogToAll(t.program, "m");
  // The reason shown is the one from the failed creation, which replaces that of the refused
  // opens.
  EXPECT_EQ(t.terminal.screen, "Warning: Can't find and open log-file!\nLog file missing.log: " +
                                   ErrorText(-EACCES) + ".\n");
  EXPECT_EQ(Messages(t.log_files.files["good.log"]), "m                   |");
}

}  // namespace
}  // namespace mavik
