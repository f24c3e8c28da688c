// The waiter end to end: the real binary in a temporary directory with its
// own mavik.cfg, under a pseudo-terminal where keys matter, with real
// commands and a real log file. The log file is created before each start,
// so that its first line is not held up by the creation retries.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"

namespace mavik::e2e {
namespace {

const std::string kFakedClockBinary = MAVIK_TOOLS_DIR "/mavik_at";

// The faked clock starts half a second before a minute that the records aim
// at, so a test reaches noon quickly.
constexpr const char* kBeforeNoon = "2027-01-05 11:59:59.50";

int CountOf(const std::string& text, std::string_view needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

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

// The log's lines from "+ BEGIN {Main}" on; the load line before it names
// the temporary directory.
std::vector<std::string> LogFromBegin(const TempDir& dir, const std::string& name = "mavik.log") {
  std::vector<std::string> lines = LogMessages(dir.Read(name));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == LoggedLine("+ BEGIN {Main}")) {
      return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end());
    }
  }
  ADD_FAILURE() << "no begin line in the log:\n" << dir.Read(name);
  return {};
}

// Waits until needle has appeared at least n times in all the output.
bool WaitForCount(const MavikProcess& mavik, std::string_view needle, int n,
                  int timeout_ms = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (CountOf(mavik.Screen() + mavik.Stdout(), needle) >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Waits until the file holds needle; false on timeout.
bool WaitForFileText(const TempDir& dir, const std::string& name, std::string_view needle,
                     int timeout_ms = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (dir.Read(name).find(needle) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class SchedulerE2eTest : public ::testing::Test {
 protected:
  // The configuration, with the log file created empty beforehand.
  void WriteConfig(const std::string& config) {
    dir_.Write("mavik.cfg", config);
    dir_.Write("mavik.log", "");
  }

  TempDir dir_;
};

TEST_F(SchedulerE2eTest, WithoutWaitEntryPrintsBannerAndListAndEnds) {
  WriteConfig(Config({"logfile=mavik.log", "Writelist!=yes", "echo=hello from the config"}));
  MavikProcess mavik(dir_);
  ASSERT_EQ(mavik.Wait(), 0);

  const std::vector<std::string> out = SplitLines(mavik.Screen());
  std::size_t first = 0;
  while (first < out.size() && !StartsWith(out[first], "Mavik 1.03 >>for MS-DOS<<  ")) ++first;
  ASSERT_LT(first + 17, out.size()) << mavik.Screen();
  EXPECT_EQ(out[first + 1], "Usable at multitasking mode - then SHARE.EXE request");
  EXPECT_EQ(out[first + 2], "Press ESC for exit imidetly!");
  EXPECT_EQ(out[first + 3], "Press '?' to see all wait-records.");
  EXPECT_EQ(out[first + 4], "");
  EXPECT_FALSE(out[first + 5].empty());
  EXPECT_FALSE(out[first + 6].empty());
  EXPECT_EQ(out[first + 7], "");
  ASSERT_TRUE(StartsWith(out[first + 8], "Started @ ")) << out[first + 8];
  const std::string start_stamp = out[first + 8].substr(10);
  EXPECT_EQ(start_stamp.size(), 24u);
  // The list without record rows, then the missing-records line.
  EXPECT_EQ(out[first + 9],
            "-[?]-------- INFORMATION. Now waiting for events: --------------------------");
  EXPECT_EQ(out[first + 10], "#  Cld  Date         Time        Command with all atributes");
  EXPECT_EQ(out[first + 11], std::string(76, '-'));
  EXPECT_TRUE(StartsWith(out[first + 12], " 0 ???? ")) << out[first + 12];
  EXPECT_EQ(out[first + 13], std::string(76, '-'));
  EXPECT_EQ(out[first + 14],
            "Started " + start_stamp + " ONCE mode disabled, AFTERLIST mode disabled");
  EXPECT_EQ(out[first + 15], "");
  EXPECT_EQ(out[first + 16], "? Mavik: records not found!\a");
  EXPECT_EQ(out[first + 17], "Mavik: done");
  // The echo line of the start-up comes before the banner.
  EXPECT_LT(mavik.Screen().find("hello from the config"), mavik.Screen().find("Mavik 1.03"));

  EXPECT_EQ(LogFromBegin(dir_), Logged({"+ BEGIN {Main}", ": cfg event  :", ": Writing list",
                                        "? ndef wait", "- END   {Main}", "- Normal shutdown", ""}));
}

// A command record that fires on every pass, and a shutdown record one and a
// half seconds later on the faked clock.
TEST_F(SchedulerE2eTest, CommandFiresOnEveryPassUntilShutdown) {
  WriteConfig(Config({"logfile=mavik.log",
                      // Several blanks and a tab: the parameters go with single spaces.
                      "wait=??-???-????, ??:??:??  echo\tTick   one  >>  r",
                      "wait=?5-JAN-????, 12:00:01 *shutdown"}));
  MavikOptions options;
  options.binary = kFakedClockBinary;
  options.env["MAVIK_AT"] = kBeforeNoon;
  MavikProcess mavik(dir_, options);
  ASSERT_EQ(mavik.Wait(), 0);

  const std::string screen = mavik.Screen();
  const std::vector<std::string> out = SplitLines(screen);
  int fired = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!StartsWith(out[i], "Event: now=")) continue;
    ++fired;
    ASSERT_LT(i + 4, out.size());
    EXPECT_TRUE(StartsWith(out[i], "Event: now= 5-JAN-2027, 1")) << out[i];
    EXPECT_EQ(out[i].substr(11 + 24), " set to=??-???-????, ??:??:?? :");
    EXPECT_EQ(out[i + 1], ">echo");
    EXPECT_EQ(out[i + 2], "Start number " + std::to_string(fired) + " at this session...");
    EXPECT_EQ(out[i + 3], "Parameters=Tick one >> r");
    EXPECT_EQ(out[i + 4], "You are in mavik again!");
  }
  // Passes come about ten times a second, so 1.5 s give several firings.
  ASSERT_GE(fired, 3) << screen;
  ExpectInOrder(screen, {"You are in mavik again!", "SHUTDOWN event - Mavik terminating!..\a\n",
                         "Mavik: done"});
  EXPECT_EQ(CountOf(screen, "SHUTDOWN event"), 1);

  // The command really ran, once for every firing.
  EXPECT_EQ(CountOf(dir_.Read("r"), "Tick one\n"), fired);

  std::vector<std::string> expected = Logged({"+ BEGIN {Main}"});
  for (int n = 1; n <= fired; ++n) {
    char counter[32];
    std::snprintf(counter, sizeof counter, ": (001/%04d) :", n);
    for (const std::string& line :
         Logged({": time event :", counter, "echo tick one >> r", "ret: (Ex=  0;Er=  0)"})) {
      expected.push_back(line);
    }
  }
  for (const std::string& line :
       Logged({": shutdown   :", "- END   {Main}", "- Normal shutdown", ""})) {
    expected.push_back(line);
  }
  EXPECT_EQ(LogFromBegin(dir_), expected);
}

TEST_F(SchedulerE2eTest, EscEndsTheWaiter) {
  WriteConfig(Config({"logfile=mavik.log", "wait=??-???-1999, 00:00:00 echo never >> never"}));
  MavikProcess mavik(dir_);
  ASSERT_TRUE(mavik.WaitFor("Started @ "));
  mavik.Type("\x1b");
  ASSERT_EQ(mavik.Wait(), 0);

  ExpectInOrder(mavik.Screen(), {"Exit - ESC pressing!\n", "Mavik: done\n"});
  EXPECT_FALSE(dir_.Exists("never"));
  EXPECT_EQ(LogFromBegin(dir_), Logged({"+ BEGIN {Main}", ": ESC event  :", "- END   {Main}",
                                        "- Normal shutdown", ""}));
}

// Keys typed while the waiter waits. A list record that fires on every pass
// marks the passes, so a test knows when the key step has seen its keys: a
// list printed for '?' is one without a "WRITELST event" line before it.
struct KeyCase {
  const char* name;
  const char* keys;
  int lists;  // lists printed for the keys
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeysTest : public SchedulerE2eTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeysTest, KeyIsHandledBetweenPasses) {
  const KeyCase& c = GetParam();
  WriteConfig(Config({"wait=??-???-????, ??:??:?? *Write_list"}));
  MavikProcess mavik(dir_);
  ASSERT_TRUE(WaitForCount(mavik, "WRITELST event", 2));
  const int seen = CountOf(mavik.Screen(), "WRITELST event");
  mavik.Type(c.keys);
  // The keys arrived before the second pass after `seen` began at the
  // latest; its key step is done before the fourth one prints.
  ASSERT_TRUE(WaitForCount(mavik, "WRITELST event", seen + 4));
  EXPECT_EQ(mavik.Screen().find("Exit - ESC pressing!"), std::string::npos);

  // The keyboard still answers: ESC ends.
  mavik.Type("\x1b");
  ASSERT_EQ(mavik.Wait(), 0);
  const std::string screen = mavik.Screen();
  EXPECT_EQ(
      CountOf(screen, ">>>ACTIVE NOW<<<") - CountOf(screen, "WRITELST event - Mavik report:\a"),
      c.lists);
  EXPECT_EQ(CountOf(screen, "Exit - ESC pressing!"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeysTest,
    ::testing::Values(KeyCase{"QuestionMarkLists", "?", 1},
                      // The x empties the whole buffer, the '?' with it.
                      KeyCase{"XDropsTheQuestionMark", "x?", 0}, KeyCase{"CursorUp", "\x1b[A", 0},
                      KeyCase{"F1", "\x1bOP", 0}, KeyCase{"F5", "\x1b[15~", 0}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// In ONCE mode the waiter sits after a command until a key comes; the key
// ends that wait early and is then handled by the key step.
TEST_F(SchedulerE2eTest, OnceModeWaitsAfterCommandUntilAKey) {
  WriteConfig(Config({"logfile=mavik.log", "once!=", "wait=??-???-????, ??:??:?? echo ran >> r"}));
  MavikProcess mavik(dir_);
  ASSERT_TRUE(mavik.WaitFor("Waiting (ONCE switch)..."));
  // A dropped key ends the wait: the record fires again at once, not after
  // a minute.
  mavik.Type("x");
  ASSERT_TRUE(mavik.WaitFor("Start number 2 at this session...")) << mavik.Screen();
  ASSERT_TRUE(WaitForCount(mavik, "Waiting (ONCE switch)...", 2));
  // ESC during the wait ends it too, and ends the waiter after this pass.
  mavik.Type("\x1b");
  ASSERT_EQ(mavik.Wait(), 0);

  const std::string screen = mavik.Screen();
  ExpectInOrder(screen, {"Start number 1 at this session...", "You are in mavik again!\n",
                         "Waiting (ONCE switch)...\n", "Start number 2 at this session...",
                         "You are in mavik again!\n", "Waiting (ONCE switch)...\n",
                         "Exit - ESC pressing!\n", "Mavik: done"});
  // Without the wait the record would have fired on every pass meanwhile.
  EXPECT_EQ(CountOf(screen, "Start number "), 2);
  EXPECT_EQ(dir_.Read("r"), "ran\nran\n");
}

// AFTERLIST mode: the list follows each command. A shutdown record makes
// this one pass long; the record behind it is still compared in that pass.
TEST_F(SchedulerE2eTest, AfterListModePrintsListAfterCommand) {
  WriteConfig(Config({"logfile=mavik.log", "wl_after!=1", "wait=??-???-????, ??:??:?? *shutdown",
                      "wait=??-???-????, ??:??:?? echo ran >> r"}));
  MavikProcess mavik(dir_);
  ASSERT_EQ(mavik.Wait(), 0);

  ExpectInOrder(mavik.Screen(),
                {"SHUTDOWN event - Mavik terminating!..\a\n", "Start number 1 at this session...",
                 "You are in mavik again!\n", "-[?]-------- INFORMATION. Now waiting for events: ",
                 "\n 1    0 ??-???-????, ??:??:?? *shutdown\n",
                 " 2    1 ??-???-????, ??:??:?? echo ran >> r\n",
                 " ONCE mode disabled, AFTERLIST mode enabled\n\n", "Mavik: done"});
  EXPECT_EQ(dir_.Read("r"), "ran\n");
  EXPECT_EQ(LogFromBegin(dir_),
            Logged({"+ BEGIN {Main}", ": shutdown   :", ": time event :", ": (002/0001) :",
                    "echo ran >> r", "ret: (Ex=  0;Er=  0)", ": cfg event  :", ": Writing list",
                    "- END   {Main}", "- Normal shutdown", ""}));
}

// Date words against a fixed date: 5 January 2027 on the faked clock. The
// stamp has a space before days 1-9, so a date word needs a wildcard there,
// and the comma belongs to the date word.
TEST_F(SchedulerE2eTest, DatePatternsAgainstFixedDate) {
  WriteConfig(Config({"logfile=mavik.log", "wait=?5-JAN-????, 12:00:00 echo upper >> fired",
                      "wait=?5-jan-????, 12:00:00 echo lower >> fired",
                      "wait=05-JAN-????, 12:00:00 echo zero >> fired",
                      "wait=??-???-???? ??:??:?? echo nocomma >> fired",
                      "wait=?5-JAN-2027, two-words", "wait=?5-JAN-????, 12:00:01 *shutdown"}));
  MavikOptions options;
  options.binary = kFakedClockBinary;
  options.env["MAVIK_AT"] = kBeforeNoon;
  MavikProcess mavik(dir_, options);
  ASSERT_EQ(mavik.Wait(), 0);

  const std::string fired = dir_.Read("fired");
  EXPECT_GE(CountOf(fired, "upper\n"), 1) << fired;
  EXPECT_GE(CountOf(fired, "lower\n"), 1) << fired;
  EXPECT_EQ(CountOf(fired, "zero"), 0) << fired;
  EXPECT_EQ(CountOf(fired, "nocomma"), 0) << fired;

  const std::string screen = mavik.Screen();
  EXPECT_NE(screen.find("Event: now= 5-JAN-2027, 12:00:00."), std::string::npos) << screen;
  // The lower-case month is shown upper-cased in the pattern.
  EXPECT_EQ(CountOf(screen, " set to=?5-jan"), 0);
  EXPECT_EQ(CountOf(screen, " set to=?5-JAN-????, 12:00:00 :\n"),
            CountOf(fired, "upper\n") + CountOf(fired, "lower\n"));
  // The two-word record warns once, at start, and never fires.
  EXPECT_EQ(CountOf(screen, "Warning: < 3 words in wait-script event\a\n"), 1);
  EXPECT_LT(screen.find("Warning: < 3 words"), screen.find("Event: now="));
  EXPECT_EQ(CountOf(screen, ">two-words"), 0);
  const std::vector<std::string> log = LogFromBegin(dir_);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1], LoggedLine("! wait-event"));
  int warnings = 0;
  for (const std::string& line : log) warnings += line == LoggedLine("! wait-event");
  EXPECT_EQ(warnings, 1);
}

// Standard output to a file: the report channel goes there, line by line as
// it happens; the screen channel stays on the terminal.
TEST_F(SchedulerE2eTest, RedirectedStandardOutputGetsReportAsItHappens) {
  WriteConfig(Config({"logfile=mavik.log", "echo=ECHO-LINE", "bye.echo=BYE-LINE",
                      "once!=", "wait=??-???-????, ??:??:?? true"}));
  MavikOptions options;
  options.stdout_file = dir_.PathOf("out.txt");
  MavikProcess mavik(dir_, options);
  // The waiter now sits in its ONCE wait, with far less than a buffer's
  // worth written: what is in the file was written out line by line.
  ASSERT_TRUE(WaitForFileText(dir_, "out.txt", "Waiting (ONCE switch)...\n"))
      << dir_.Read("out.txt");
  ExpectInOrder(dir_.Read("out.txt"), {"Mavik 1.03 >>for MS-DOS<<", "Started @ ",
                                       "Event: now=", ">true\n", "You are in mavik again!\n"});
  mavik.Type("?");
  ASSERT_TRUE(WaitForFileText(dir_, "out.txt", ">>>ACTIVE NOW<<<")) << dir_.Read("out.txt");
  ASSERT_TRUE(WaitForFileText(dir_, "out.txt", "AFTERLIST mode disabled\n\n"));
  mavik.Type("\x1b");
  ASSERT_EQ(mavik.Wait(), 0);

  const std::string file = dir_.Read("out.txt");
  const std::string screen = mavik.Screen();
  for (const char* report :
       {"Started @ ", "Event: now=", ">>>ACTIVE NOW<<<", "Exit - ESC pressing!", "Mavik: done"}) {
    EXPECT_NE(file.find(report), std::string::npos) << report;
    EXPECT_EQ(screen.find(report), std::string::npos) << report;
  }
  for (const char* on_screen : {"ECHO-LINE", "BYE-LINE"}) {
    EXPECT_NE(screen.find(on_screen), std::string::npos) << on_screen;
    EXPECT_EQ(file.find(on_screen), std::string::npos) << on_screen;
  }
}

// A stop signal while the waiter waits: exit code 255 and the whole shutdown
// sequence.
class StopSignalTest : public SchedulerE2eTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignalTest, EndsWith255AndFullShutdown) {
  WriteConfig(Config({"logfile=mavik.log", "bye.echo=BYE-LINE", "bye.command=echo bye >> byefile",
                      "wait=??-???-1999, 00:00:00 echo never >> never"}));
  MavikProcess mavik(dir_);
  ASSERT_TRUE(mavik.WaitFor("Started @ "));
  mavik.Signal(GetParam());
  ASSERT_EQ(mavik.Wait(), 255);

  EXPECT_NE(mavik.Screen().find("BYE-LINE"), std::string::npos);
  EXPECT_EQ(mavik.Screen().find("Mavik: done"), std::string::npos);
  EXPECT_EQ(dir_.Read("byefile"), "bye\n");
  EXPECT_EQ(LogFromBegin(dir_), Logged({"+ BEGIN {Main}", "- END   {Main}", "echo bye >> byefile ",
                                        "ret: (Ex=  0;Er=  0)", "- Normal shutdown", ""}));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM  ? "Term"
                                              : info.param == SIGINT ? "Int"
                                                                     : "Hup");
                         });

// Read calls the process has made so far (a reaped child's count in too).
long ReadCalls(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long value = 0;
  while (in >> name >> value) {
    if (name == "syscr:") return value;
  }
  ADD_FAILURE() << "no read count for " << pid;
  return 0;
}

// Standard input a pipe: its bytes are keys, and once it has ended the
// waiter goes on waiting, quietly, until a stop signal. No log file and no
// command, so the keyboard is all the waiter reads.
TEST_F(SchedulerE2eTest, PipeInputEndsAndWaiterKeepsWaiting) {
  dir_.Write("mavik.cfg", Config({"wait=??-???-????, ??:??:?? *Write_list"}));
  MavikOptions options;
  options.pseudo_terminal = false;
  MavikProcess mavik(dir_, options);
  ASSERT_TRUE(WaitForCount(mavik, "WRITELST event", 1));
  mavik.Type("?");
  mavik.CloseInput();
  const int seen = CountOf(mavik.Stdout(), "WRITELST event");
  ASSERT_TRUE(WaitForCount(mavik, "WRITELST event", seen + 3));

  // Ten more passes after the end of input: the keyboard reads nothing more;
  // a waiter that spun on the end of input would read it again and again.
  // (What an idle waiter costs in processor time is measured in bench/.)
  const long reads_start = ReadCalls(mavik.pid());
  ASSERT_TRUE(WaitForCount(mavik, "WRITELST event", seen + 13));
  const long reads = ReadCalls(mavik.pid()) - reads_start;
  EXPECT_EQ(reads, 0);

  mavik.Signal(SIGTERM);
  ASSERT_EQ(mavik.Wait(), 255);
  const std::string out = mavik.Stdout();
  EXPECT_EQ(CountOf(out, ">>>ACTIVE NOW<<<") - CountOf(out, "WRITELST event - Mavik report:\a"), 1);
}

}  // namespace
}  // namespace mavik::e2e
