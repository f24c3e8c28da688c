// The waiter that sleeps between windows against the plain loop of a pass
// every 100 ms, on the fakes: the fake clock moves only by the waiter's own
// pauses and waits, so an hour or a day of waiting takes no real time. A
// configuration keeps the plain loop when one of its records holds the clock
// in its first words, which is how the plain loop is run here: the same
// configuration with one more record of that kind, which never fires.

#include "scheduler/window_sleep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/civil_days.h"
#include "program/store_access.h"
#include "scheduler/driver.h"
#include "scheduler/wait_records.h"
#include "support/text.h"
#include "tests/test_program.h"
#include "tests/test_texts.h"

namespace mavik {
namespace {

using Strings = std::vector<std::string>;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Never matches (no stamp begins with an X), and its first word holds the
// clock.
constexpr const char* kPlainLoopRecord = "x%now% plain loop";
constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kHour = 60 * kMinute;

struct Moment {
  int year, month, day, hour, minute, second, hundredths;
};

// Milliseconds of a stamp " 5-JAN-2027, 03:04:05.06" since 1970.
std::int64_t MsOfStamp(const std::string& stamp) {
  static const std::string months = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  auto number = [&](std::size_t at, std::size_t n) {
    return std::atoi(stamp.substr(at, n).c_str());
  };
  const int month = static_cast<int>(months.find(stamp.substr(3, 3)) / 3 + 1);
  return DaysFromCivil(number(7, 4), month, number(0, 2)) * kMsPerDay +
         ((number(13, 2) * 60 + number(16, 2)) * 60 + number(19, 2)) * 1000LL +
         number(22, 2) * 10LL;
}

struct Firing {
  std::string pattern;
  std::string stamp;
};

// One window of one record: the stamps that its pattern does not name the
// rest of (a pattern of 21 characters names a second).
struct Window {
  std::string key;
  int firings = 0;
  std::string first;  // the stamp of its first firing
  std::size_t named = 0;
};

struct Outcome {
  int code = 0;
  std::vector<Firing> firings;
  Strings list_stamps;  // the moment each list was printed
  std::vector<int> pauses;
  std::vector<int> waits;
  std::string log;

  int Passes() const { return static_cast<int>(std::count(pauses.begin(), pauses.end(), 100)); }

  std::vector<Window> Windows() const {
    std::vector<Window> windows;
    std::map<std::string, std::size_t> at;
    for (const Firing& f : firings) {
      const std::size_t named = std::min<std::size_t>(f.pattern.size(), 24);
      const std::string key = f.pattern + "@" + f.stamp.substr(0, named);
      auto found = at.find(key);
      if (found == at.end()) {
        at[key] = windows.size();
        windows.push_back({key, 1, f.stamp, named});
      } else {
        ++windows[found->second].firings;
      }
    }
    return windows;
  }
};

// Runs the main sequence on the configuration from start for span ms, after
// which a stop signal ends it (exit code 255). script may add arrivals.
Outcome Simulate(const Entries& entries, Moment start, std::int64_t span, bool plain,
                 const std::function<void(TestProgram&)>& script = {}) {
  auto t = std::make_unique<TestProgram>();
  AppendStoreText(t->program, "LOGFILE");
  AppendStoreText(t->program, "m.log");
  t->log_files.files["m.log"] = "";
  for (const auto& [key, value] : entries) {
    AppendStoreText(t->program, UpperText(ShortString(key)));
    AppendStoreText(t->program, ShortString(value));
  }
  if (plain) {
    AppendStoreText(t->program, "WAIT");
    AppendStoreText(t->program, kPlainLoopRecord);
  }
  t->clock.Set(start.year, start.month, start.day, start.hour, start.minute, start.second,
               start.hundredths);
  TestProgram& p = *t;
  t->terminal.wait_sleeps = true;
  t->terminal.arrivals.emplace(t->clock.NowMs() + span, [&p] { p.end.stop_requested = true; });
  if (script) script(*t);

  Outcome out;
  out.code = ExitCodeOf([&] { RunMainSequence(t->program); });
  const std::string event = "Event: now=";
  const std::string now_row = " 0 ???? ";
  for (const std::string& line : ReportLines(t->terminal.report)) {
    if (line.rfind(event, 0) == 0) {
      const std::string stamp = line.substr(event.size(), 24);
      const std::size_t to = line.find(" set to=");
      const std::string pattern = line.substr(to + 8, line.size() - to - 8 - 2);
      out.firings.push_back({pattern, stamp});
    } else if (line.rfind(now_row, 0) == 0) {
      out.list_stamps.push_back(line.substr(now_row.size(), 24));
    }
  }
  out.pauses = t->terminal.pauses;
  out.waits = t->terminal.waits;
  out.log = t->log_files.files["m.log"];
  return out;
}

struct Case {
  const char* name;
  Entries entries;
  Moment start;
  std::int64_t span;
  // Every window of the sleeping waiter is entered at its start: none begins
  // within a pass's pause of a pass before it.
  bool on_time;
};

const Case kCases[] = {
    {"every tenth second, an hour before noon",
     {{"wait", R"(??-???-????, ??:??:?0 echo ten)"}},
     {2027, 1, 5, 11, 59, 58, 37},
     kHour,
     true},
    {"every tenth second, an hour from midnight",
     {{"wait", R"(??-???-????, ??:??:?0 echo ten)"}},
     {2027, 1, 5, 0, 0, 0, 0},
     kHour,
     true},
    {"every tenth second, an hour from the last hundredth of a day",
     {{"wait", R"(??-???-????, ??:??:?0 echo ten)"}},
     {2027, 3, 31, 23, 59, 59, 99},
     kHour,
     true},
    {"noon and every half hour, a day",
     {{"wait", R"(??-???-????, 12:00:00 echo noon)"},
      {"wait", R"(??-???-????, ??:30:0? echo half)"}},
     {2027, 1, 5, 3, 4, 5, 6},
     24 * kHour,
     true},
    {"the year's end",
     {{"wait", R"(31-DEC-????, 23:59:5? echo last)"},
      {"wait", R"(?1-JAN-????, 00:00:00 echo first)"},
      {"wait", R"(??-???-2028, 00:00:0? echo new year)"}},
     {2027, 12, 31, 23, 58, 0, 0},
     3 * kMinute,
     true},
    {"a reference in the pattern, the stamp in the parameters",
     {{"when", R"(??-???-????, ??:?5:00)"}, {"wait", "%when% echo ref %now%"}},
     {2027, 1, 5, 11, 4, 59, 99},
     kHour,
     true},
    {"the ONCE wait, started inside a window",
     {{"once!", ""}, {"wait", R"(??-???-????, ??:?0:0? echo once)"}},
     {2027, 1, 5, 12, 0, 0, 0},
     kHour,
     true},
    {"a window narrower than a pass's pause",
     {{"wait", R"(??-???-????, ??:??:?5.5 echo narrow)"}},
     {2027, 1, 5, 12, 0, 0, 0},
     kHour,
     true},
    {"a record that matches every pass",
     {{"wait", R"(??-???-????, ??:??:?? echo always)"}},
     {2027, 1, 5, 12, 0, 0, 0},
     10 * kMinute,
     false},
    {"a short record and one that never matches beside",
     {{"wait", "short"},
      {"wait", "01-JAN-1990, 00:00:00 never"},
      {"wait", R"(??-???-????, ??:??:30 echo thirty)"}},
     {2027, 6, 30, 23, 30, 0, 0},
     kHour,
     true},
};

// Every window of the plain loop fires in the sleeping one, in the same
// order, as often give or take one (a pass may now come at the window's
// start); the sleeping waiter enters each window at its start, and makes
// passes only in windows.
TEST(WindowSleepTest, AgreesWithThePlainLoop) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Outcome plain = Simulate(c.entries, c.start, c.span, true);
    const Outcome sleeping = Simulate(c.entries, c.start, c.span, false);
    EXPECT_EQ(plain.code, 255);
    EXPECT_EQ(sleeping.code, 255);
    EXPECT_TRUE(plain.waits.empty()) << "the clock in a pattern keeps the plain loop";

    const std::vector<Window> p = plain.Windows();
    const std::vector<Window> s = sleeping.Windows();
    ASSERT_FALSE(p.empty());
    std::map<std::string, const Window*> in_sleeping;
    for (const Window& w : s) in_sleeping[w.key] = &w;
    Strings plain_order, sleeping_order;
    for (const Window& w : p) {
      plain_order.push_back(w.key);
      auto found = in_sleeping.find(w.key);
      if (found == in_sleeping.end()) {
        ADD_FAILURE() << "window " << w.key << " never fires";
        continue;
      }
      EXPECT_LE(std::abs(found->second->firings - w.firings), 1) << w.key;
    }
    std::map<std::string, bool> in_plain;
    for (const Window& w : p) in_plain[w.key] = true;
    for (const Window& w : s) {
      if (in_plain.count(w.key)) {
        sleeping_order.push_back(w.key);
      } else {
        EXPECT_EQ(w.firings, 1) << "a window the plain loop missed: " << w.key;
      }
    }
    EXPECT_EQ(sleeping_order, plain_order);

    if (c.on_time) {
      const std::string earliest = "           , 00:00:00.00";
      const std::int64_t started =
          DaysFromCivil(c.start.year, c.start.month, c.start.day) * kMsPerDay +
          ((c.start.hour * 60 + c.start.minute) * 60 + c.start.second) * 1000LL +
          c.start.hundredths * 10LL;
      for (const Window& w : s) {
        // A window open at the start, or opening within the pause after the
        // first pass, is entered at the first pass after it.
        const std::string start = w.first.substr(0, w.named) + earliest.substr(w.named);
        if (MsOfStamp(start) < started + 100) continue;
        EXPECT_EQ(w.first, start) << w.key;
      }
    }
    // No empty passes: one that fires, or the one that ends a window.
    int firings = 0;
    for (const Window& w : s) firings += w.firings;
    EXPECT_LE(sleeping.Passes(), firings + static_cast<int>(s.size()) + 2);
    EXPECT_GE(plain.Passes(), static_cast<int>(c.span / 200));
  }
}

// A key that comes while the waiter sleeps is answered at once, never later
// than the plain loop's next key step; keys typed together are still taken
// one a pass, a pause apart.
TEST(WindowSleepTest, KeysMidSleep) {
  const Entries entries = {{"wait", R"(??-???-????, ??:??:?0 echo ten)"}};
  const Moment start = {2027, 1, 5, 12, 0, 1, 0};
  for (std::int64_t after : {50, 100, 3370, 8990, 9000, 9050, 9990}) {
    SCOPED_TRACE(after);
    auto script = [after](TestProgram& t) {
      t.terminal.arrivals.emplace(t.clock.NowMs() + after, [&t] {
        t.terminal.keys.push_back('?');
        t.terminal.keys.push_back('?');
      });
    };
    const Outcome plain = Simulate(entries, start, kMinute, true, script);
    const Outcome sleeping = Simulate(entries, start, kMinute, false, script);
    ASSERT_EQ(plain.list_stamps.size(), 2u);
    ASSERT_EQ(sleeping.list_stamps.size(), 2u);
    EXPECT_LE(MsOfStamp(sleeping.list_stamps[0]), MsOfStamp(plain.list_stamps[0]));
    EXPECT_GE(MsOfStamp(sleeping.list_stamps[1]) - MsOfStamp(sleeping.list_stamps[0]), 100);
    const std::int64_t typed = MsOfStamp(" 5-JAN-2027, 12:00:01.00") + after;
    EXPECT_GE(MsOfStamp(sleeping.list_stamps[0]), typed);
  }
}

// A stop signal while the waiter sleeps ends it at once, through the exit
// path and the whole shutdown sequence, as the plain loop does after its
// pause.
TEST(WindowSleepTest, StopMidSleep) {
  auto run = [](bool plain) {
    auto t = std::make_unique<TestProgram>();
    std::string config =
        "logfile=m.log\nbye.echo=bye\nwait=" + std::string(R"(??-???-????, ??:??:?0 echo ten)") +
        "\n";
    if (plain) config += std::string("wait=") + kPlainLoopRecord + "\n";
    t->read_files.files["/opt/mavik/mavik.cfg"] = config;
    t->log_files.files["m.log"] = "";
    t->clock.Set(2027, 1, 5, 12, 0, 1, 0);
    TestProgram& p = *t;
    t->terminal.wait_sleeps = true;
    t->terminal.arrivals.emplace(t->clock.NowMs() + 4370, [&p] { p.end.stop_requested = true; });
    const int code = ExitCodeOf([&] { RunMavik(t->platform); });
    return std::make_pair(code, t->log_files.files["m.log"]);
  };
  auto end_stamp = [](const std::string& log) {
    const std::size_t end = log.find("- END   {Main}");
    const std::size_t at = log.find(" at ", end);
    return log.substr(at + 4, 24);
  };
  const auto [plain_code, plain_log] = run(true);
  const auto [code, log] = run(false);
  EXPECT_EQ(plain_code, 255);
  EXPECT_EQ(code, 255);
  EXPECT_EQ(TrimmedLogFields(log), TrimmedLogFields(plain_log));
  const Strings fields = TrimmedLogFields(log);
  EXPECT_NE(std::find(fields.begin(), fields.end(), "- Normal shutdown"), fields.end());
  EXPECT_EQ(end_stamp(log), " 5-JAN-2027, 12:00:05.37");
  EXPECT_LE(MsOfStamp(end_stamp(log)), MsOfStamp(end_stamp(plain_log)));
}

// A record whose first words hold the clock keeps a pass every 100 ms for
// the whole waiter, whatever else it waits for.
TEST(WindowSleepTest, TheClockInAPatternKeepsThePlainCadence) {
  const Outcome run =
      Simulate({{"wait", R"(??-???-????, 12:00:00 echo noon)"}, {"wait", "x %now% echo"}},
               {2027, 1, 5, 11, 59, 0, 0}, 2 * kMinute, false);
  EXPECT_TRUE(run.waits.empty());
  EXPECT_EQ(run.pauses, std::vector<int>(2 * 600, 100));
  ASSERT_EQ(run.Windows().size(), 1u);
  EXPECT_EQ(run.Windows()[0].firings, 10);
}

// One sleep goes to the next window in steps of at most a minute, each
// ending on a minute and reaping what ended; a clock set back meanwhile is followed, so a window in
// the time lived again is entered at its start.
TEST(WindowSleepTest, SleepsToTheWindowAndFollowsAClockSetBack) {
  TestProgram t;
  AppendStoreText(t.program, "WAIT");
  AppendStoreText(t.program, R"(??-???-????, 11:59:55 echo)");
  PrepareWaitRecords(t.program);
  t.terminal.wait_sleeps = true;
  t.clock.Set(2027, 1, 5, 12, 0, 30, 0);
  SleepToNextWindow(t.program);
  EXPECT_EQ(t.clock.NowMs(), MsOfStamp(" 6-JAN-2027, 11:59:55.00"));
  ASSERT_FALSE(t.terminal.waits.empty());
  EXPECT_EQ(t.terminal.waits.front(), 30000);
  for (int ms : t.terminal.waits) EXPECT_LE(ms, 60000);
  // To 12:01, each minute up to 11:59 of the next day, then 55 s less a
  // little and the rest.
  EXPECT_EQ(t.terminal.waits.size(), 1u + (24 * 60 - 2) + 2u);
  EXPECT_EQ(t.terminal.waits.back(), 55000 / 64);
  // Orphans are reaped at every wake, not only at the next pass.
  EXPECT_EQ(t.runner.reaps, static_cast<int>(t.terminal.waits.size()));

  // Ten seconds after the next noon the clock is set back by fifty.
  t.clock.Set(2027, 1, 6, 12, 0, 0, 0);
  t.terminal.arrivals.emplace(t.clock.NowMs() + 10000,
                              [&t] { t.clock.Set(2027, 1, 6, 11, 59, 20, 0); });
  SleepToNextWindow(t.program);  // woken by the arrival
  EXPECT_EQ(t.clock.NowMs(), MsOfStamp(" 6-JAN-2027, 11:59:20.00"));
  SleepToNextWindow(t.program);
  EXPECT_EQ(t.clock.NowMs(), MsOfStamp(" 6-JAN-2027, 11:59:55.00"));
}

// A sleep of more than a second for a window ends a little early and sleeps
// the rest, since some machines wake late by a thousandth of a sleep; a
// window on the minute as well, and a sleep that only looks again at the
// minute does not bother.
TEST(WindowSleepTest, LongSleepsForAWindowEndEarlyAndSleepTheRest) {
  struct Case {
    const char* record;
    std::vector<int> waits;
  } cases[] = {
      {R"(??-???-????, ??:??:40 echo)", {10000 - 10000 / 64, 10000 / 64}},
      {R"(??-???-????, ??:??:00 echo)", {30000 - 30000 / 64, 30000 / 64}},
      {R"(??-???-????, ??:??:30.9 echo)", {900}},
      {R"(??-???-????, ??:01:30 echo)", {30000, 30000 - 30000 / 64, 30000 / 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    TestProgram t;
    AppendStoreText(t.program, "WAIT");
    AppendStoreText(t.program, c.record);
    PrepareWaitRecords(t.program);
    t.terminal.wait_sleeps = true;
    t.clock.Set(2027, 1, 5, 12, 0, 30, 0);
    SleepToNextWindow(t.program);
    EXPECT_EQ(t.terminal.waits, c.waits);
  }
}

}  // namespace
}  // namespace mavik
