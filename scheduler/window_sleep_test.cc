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
  std::vector<std::int64_t> waits;  // the ends of the sleeps between windows
  std::string log;

  int Passes() const { return static_cast<int>(std::count(pauses.begin(), pauses.end(), 100)); }

  // A window that comes round again (the clock set back, summer time
  // ending) is a window of its own, numbered behind its key.
  std::vector<Window> Windows() const {
    std::vector<Window> windows;
    std::map<std::string, std::size_t> at;
    std::map<std::string, int> rounds;
    std::map<std::string, std::int64_t> last;
    for (const Firing& f : firings) {
      const std::size_t named = std::min<std::size_t>(f.pattern.size(), 24);
      const std::string base = f.pattern + "@" + f.stamp.substr(0, named);
      const std::int64_t ms = MsOfStamp(f.stamp);
      auto found = at.find(base);
      if (found == at.end() || ms <= last[base]) {
        const std::string key = base + "#" + std::to_string(++rounds[base]);
        at[base] = windows.size();
        windows.push_back({key, 1, f.stamp, named});
      } else {
        ++windows[found->second].firings;
      }
      last[base] = ms;
    }
    return windows;
  }
};

// Runs the main sequence on the configuration from start for span ms, after
// which a stop signal ends it (exit code 255). script may add arrivals;
// zone gives the clock its summer time (FakeClock::zone_offsets).
Outcome Simulate(const Entries& entries, Moment start, std::int64_t span, bool plain,
                 const std::function<void(TestProgram&)>& script = {},
                 const std::map<std::int64_t, std::int64_t>& zone = {}) {
  auto t = std::make_unique<TestProgram>();
  SchedulerState scheduler;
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
  t->clock.zone_offsets = zone;
  t->clock.Set(start.year, start.month, start.day, start.hour, start.minute, start.second,
               start.hundredths);
  TestProgram& p = *t;
  t->terminal.wait_sleeps = true;
  t->terminal.arrivals.emplace(t->clock.NowMs() + span, [&p] { p.end.stop_requested = true; });
  if (script) script(*t);

  Outcome out;
  out.code = ExitCodeOf([&] { RunMainSequence(t->program, scheduler); });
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
  out.waits = t->terminal.waits_until;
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
// start), and entered no later than the plain loop enters it, by less than
// its pause. A window the plain loop missed fires at most once.
void ExpectTheWindowsOfThePlainLoop(const Outcome& plain, const Outcome& sleeping) {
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
    const std::int64_t early = MsOfStamp(w.first) - MsOfStamp(found->second->first);
    EXPECT_GE(early, 0) << w.key << " entered at " << found->second->first << ", not " << w.first;
    EXPECT_LT(early, 100) << w.key << " entered at " << found->second->first;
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
  // No empty passes: one that fires, or the one that ends a window.
  int firings = 0;
  for (const Window& w : s) firings += w.firings;
  EXPECT_LE(sleeping.Passes(), firings + static_cast<int>(s.size()) + 2);
}

// The sleeping waiter enters each window at its start, and makes passes only
// in windows.
TEST(WindowSleepTest, AgreesWithThePlainLoop) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Outcome plain = Simulate(c.entries, c.start, c.span, true);
    const Outcome sleeping = Simulate(c.entries, c.start, c.span, false);
    ExpectTheWindowsOfThePlainLoop(plain, sleeping);

    if (c.on_time) {
      const std::string earliest = "           , 00:00:00.00";
      const std::int64_t started =
          DaysFromCivil(c.start.year, c.start.month, c.start.day) * kMsPerDay +
          ((c.start.hour * 60 + c.start.minute) * 60 + c.start.second) * 1000LL +
          c.start.hundredths * 10LL;
      for (const Window& w : sleeping.Windows()) {
        // A window open at the start, or opening within the pause after the
        // first pass, is entered at the first pass after it.
        const std::string start = w.first.substr(0, w.named) + earliest.substr(w.named);
        if (MsOfStamp(start) < started + 100) continue;
        EXPECT_EQ(w.first, start) << w.key;
      }
    }
    EXPECT_GE(plain.Passes(), static_cast<int>(c.span / 200));
  }
}

// The wall clock from outside: set forward and back during a sleep, the
// system's notice of a setting that changed nothing, the process stopped and
// continued, summer time. Whatever happens, the windows fired are those of
// the plain loop; the sleep is never what makes one late or missed.
std::int64_t MsAt(Moment m) {
  return DaysFromCivil(m.year, m.month, m.day) * kMsPerDay +
         ((m.hour * 60 + m.minute) * 60 + m.second) * 1000LL + m.hundredths * 10LL;
}

struct ClockEvent {
  Moment at;                // on the wall clock (the local time without summer time)
  std::int64_t step_ms;     // the clock is set by this much
  std::int64_t stopped_ms;  // or else the process is stopped this long
};

struct ClockCase {
  const char* name;
  Entries entries;
  Moment start;
  std::int64_t span;
  std::vector<ClockEvent> events;
  std::map<std::int64_t, std::int64_t> zone = {};
};

constexpr std::int64_t kSecond = 1000;
const Entries kTenthSecond = {{"wait", R"(??-???-????, ??:??:?0.0? echo ten)"}};
const Entries kNoonAndMinutes = {{"wait", R"(??-???-????, 12:00:00 echo noon)"},
                                 {"wait", R"(??-???-????, ??:??:00.0? echo minute)"}};

const ClockCase kClockCases[] = {
    {"set forward 5 s shortly before a window",
     kTenthSecond,
     {2027, 1, 5, 12, 0, 1, 0},
     kMinute,
     {{{2027, 1, 5, 12, 0, 3, 0}, 5 * kSecond, 0}}},
    {"set forward 33 s over a window",
     kTenthSecond,
     {2027, 1, 5, 12, 0, 1, 0},
     2 * kMinute,
     {{{2027, 1, 5, 12, 0, 5, 0}, 33 * kSecond, 0}}},
    {"set forward 55 s and 10 minutes, before a minute's window",
     kNoonAndMinutes,
     {2027, 1, 5, 11, 50, 30, 0},
     15 * kMinute,
     {{{2027, 1, 5, 11, 50, 40, 0}, 55 * kSecond, 0},
      {{2027, 1, 5, 11, 51, 40, 0}, 10 * kMinute, 0}}},
    {"set forward 2 h past noon",
     kNoonAndMinutes,
     {2027, 1, 5, 11, 59, 0, 0},
     5 * kMinute,
     {{{2027, 1, 5, 11, 59, 50, 0}, 2 * kHour, 0}}},
    {"set forward into an open minute-long window",
     {{"wait", R"(??-???-????, 12:00:?? echo noon minute)"}},
     {2027, 1, 5, 11, 58, 0, 0},
     4 * kMinute,
     {{{2027, 1, 5, 11, 59, 20, 0}, 50 * kSecond, 0}}},
    {"set forward across midnight into the new day's first minute",
     {{"wait", R"(?6-JAN-????, 00:00:?? echo first minute)"}, kTenthSecond[0]},
     {2027, 1, 5, 23, 59, 30, 0},
     2 * kMinute,
     {{{2027, 1, 5, 23, 59, 41, 0}, 45 * kSecond, 0}}},
    {"set back 10 s after noon fired: noon comes round again",
     kNoonAndMinutes,
     {2027, 1, 5, 11, 59, 58, 0},
     2 * kMinute,
     {{{2027, 1, 5, 12, 0, 5, 0}, -10 * kSecond, 0}}},
    {"set back 2 s within a window that fired",
     {{"wait", R"(??-???-????, 12:00:0? echo noon ten)"}},
     {2027, 1, 5, 11, 59, 58, 0},
     kMinute,
     {{{2027, 1, 5, 12, 0, 9, 50}, -2 * kSecond, 0}}},
    {"set back 2 h across midnight",
     kNoonAndMinutes,
     {2027, 1, 6, 0, 30, 0, 0},
     5 * kMinute,
     {{{2027, 1, 6, 0, 31, 10, 0}, -2 * kHour, 0}}},
    {"a notice of a setting that changed nothing",
     kTenthSecond,
     {2027, 1, 5, 12, 0, 1, 0},
     kMinute,
     {{{2027, 1, 5, 12, 0, 4, 0}, 0, 0}, {{2027, 1, 5, 12, 0, 10, 5}, 0, 0}}},
    {"stopped across a window, continued before the next",
     kTenthSecond,
     {2027, 1, 5, 12, 0, 1, 0},
     kMinute,
     {{{2027, 1, 5, 12, 0, 5, 0}, 0, 12 * kSecond}}},
    {"stopped into an open window and past a minute",
     {{"wait", R"(??-???-????, 12:00:?? echo noon minute)"}, kNoonAndMinutes[1]},
     {2027, 1, 5, 11, 58, 30, 0},
     5 * kMinute,
     {{{2027, 1, 5, 11, 58, 40, 0}, 0, 95 * kSecond}}},
    {"summer time begins: 02:00 is 03:00",
     {{"wait", R"(??-???-????, ??:?0:00 echo ten minutes)"},
      {"wait", R"(28-MAR-????, 02:30:00 echo never this night)"},
      {"wait", R"(28-MAR-????, 03:00:0? echo three)"}},
     {2027, 3, 28, 1, 50, 0, 0},
     kHour,
     {},
     {{MsAt({2027, 3, 28, 2, 0, 0, 0}), kHour}}},
    {"summer time ends: 03:00 is 02:00 again",
     {{"wait", R"(??-???-????, ??:?0:00 echo ten minutes)"},
      {"wait", R"(31-OCT-????, 02:30:00 echo twice this night)"}},
     {2027, 10, 31, 1, 50, 0, 0},
     2 * kHour,
     {},
     {{0, kHour}, {MsAt({2027, 10, 31, 2, 0, 0, 0}), 0}}},
};

TEST(WindowSleepTest, FollowsTheWallClockAsThePlainLoopDoes) {
  for (const ClockCase& c : kClockCases) {
    SCOPED_TRACE(c.name);
    auto script = [&c](TestProgram& t) {
      for (const ClockEvent& e : c.events) {
        if (e.stopped_ms > 0) {
          t.terminal.stops.emplace(MsAt(e.at), e.stopped_ms);
        } else {
          const std::int64_t step = e.step_ms;
          t.terminal.arrivals.emplace(MsAt(e.at), [&t, step] { t.clock.StepMs(step); });
        }
      }
    };
    const Outcome plain = Simulate(c.entries, c.start, c.span, true, script, c.zone);
    const Outcome sleeping = Simulate(c.entries, c.start, c.span, false, script, c.zone);
    ExpectTheWindowsOfThePlainLoop(plain, sleeping);
  }
}

// What the cases above rest on, seen in their firings: the step over the
// start of the next window, the repeat of noon, the window after a stop, the
// half hour lived twice.
TEST(WindowSleepTest, ClockCasesFireWhatTheyAreAbout) {
  auto fired = [](const ClockCase& c) {
    auto script = [&c](TestProgram& t) {
      for (const ClockEvent& e : c.events) {
        if (e.stopped_ms > 0) {
          t.terminal.stops.emplace(MsAt(e.at), e.stopped_ms);
        } else {
          const std::int64_t step = e.step_ms;
          t.terminal.arrivals.emplace(MsAt(e.at), [&t, step] { t.clock.StepMs(step); });
        }
      }
    };
    Strings firsts;
    for (const Window& w : Simulate(c.entries, c.start, c.span, false, script, c.zone).Windows()) {
      firsts.push_back(w.first.substr(13));
    }
    return firsts;
  };
  // 12:00:01, set to 12:00:08 at 12:00:03: 12:00:10 on time.
  EXPECT_EQ(fired(kClockCases[0])[0], "12:00:10.00");
  // Noon, and noon again after the clock went back to 11:59:55.
  Strings noon;
  for (const std::string& f : fired(kClockCases[6])) {
    if (f.rfind("12:00:00", 0) == 0) noon.push_back(f);
  }
  EXPECT_EQ(noon, Strings(2 * 2, "12:00:00.00"));  // both records, twice
  // Stopped from 12:00:05 to 12:00:17: 12:00:10 is lost, 12:00:20 on time.
  EXPECT_EQ(fired(kClockCases[10])[0], "12:00:20.00");
  // Summer time ends: half past two twice, an hour apart.
  Strings half;
  for (const std::string& f : fired(kClockCases[13])) {
    if (f.rfind("02:30:00", 0) == 0) half.push_back(f);
  }
  EXPECT_EQ(half.size(), 2u * 2u);  // the ten minutes' record and its own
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

// A waiter with one wait record, whose sleeps the fake terminal lives
// through on the fake clock.
struct SleepingWaiter : TestProgram {
  explicit SleepingWaiter(const char* record) {
    AppendStoreText(program, "WAIT");
    AppendStoreText(program, record);
    PrepareWaitRecords(program, scheduler);
    terminal.wait_sleeps = true;
  }
  SchedulerState scheduler;
};

// One sleep goes to the next window in steps of at most a minute, each
// ending on a minute on the wall clock and reaping what ended.
TEST(WindowSleepTest, SleepsToTheWindowAMinuteAtATime) {
  SleepingWaiter t(R"(??-???-????, 11:59:55 echo)");
  t.clock.Set(2027, 1, 5, 12, 0, 30, 0);
  SleepToNextWindow(t.program, t.scheduler);
  EXPECT_EQ(t.clock.NowMs(), MsOfStamp(" 6-JAN-2027, 11:59:55.00"));
  const std::vector<std::int64_t>& ends = t.terminal.waits_until;
  ASSERT_EQ(ends.size(), 24u * 60u);
  EXPECT_EQ(ends.front(), MsOfStamp(" 5-JAN-2027, 12:01:00.00"));
  for (std::size_t i = 1; i + 1 < ends.size(); ++i) ASSERT_EQ(ends[i] - ends[i - 1], kMinute);
  // The last one ends exactly at the window's start, not a little before.
  EXPECT_EQ(ends.back(), MsOfStamp(" 6-JAN-2027, 11:59:55.00"));
  // Orphans are reaped at every wake, not only at the next pass.
  EXPECT_EQ(t.runner.reaps, static_cast<int>(ends.size()));
}

// A wake that is not for a key or a stop starts the plan again from what
// the clock reads then: a child's end is reaped at once and the sleep goes
// on to the same window; the clock set back lives the window again; a
// setting of the clock forward lands on the next window.
TEST(WindowSleepTest, WakesForAChildOrASettingOfTheClockPlanAgain) {
  SleepingWaiter t(R"(??-???-????, ??:??:30 echo)");
  t.clock.Set(2027, 1, 5, 12, 0, 31, 0);
  const std::int64_t started = t.clock.NowMs();
  t.terminal.arrivals.emplace(started + 5000, [&t] { t.terminal.child_ended = true; });
  SleepToNextWindow(t.program, t.scheduler);
  EXPECT_EQ(t.clock.NowMs(), MsOfStamp(" 5-JAN-2027, 12:01:30.00"));
  EXPECT_EQ(t.terminal.waits_until,
            (std::vector<std::int64_t>{MsOfStamp(" 5-JAN-2027, 12:01:00.00"),
                                       MsOfStamp(" 5-JAN-2027, 12:01:00.00"),
                                       MsOfStamp(" 5-JAN-2027, 12:01:30.00")}));
  EXPECT_EQ(t.runner.reaps, 3);

  // Ten seconds on, the clock is set back by fifty: the window is ahead.
  t.clock.AdvanceMs(1000);
  t.terminal.arrivals.emplace(t.clock.NowMs() + 9000, [&t] { t.clock.StepMs(-50000); });
  SleepToNextWindow(t.program, t.scheduler);
  EXPECT_EQ(t.clock.NowMs(), MsOfStamp(" 5-JAN-2027, 12:01:30.00"));
  EXPECT_EQ(t.terminal.waits_until.back(), MsOfStamp(" 5-JAN-2027, 12:01:30.00"));

  // Set forward from 12:01:45 into the window at 12:02:30: no sleep at all.
  t.clock.AdvanceMs(15000);
  const std::size_t waits = t.terminal.waits_until.size();
  t.terminal.arrivals.emplace(t.clock.NowMs() + 1000, [&t] { t.clock.StepMs(44000); });
  SleepToNextWindow(t.program, t.scheduler);
  EXPECT_EQ(t.clock.NowMs(), MsOfStamp(" 5-JAN-2027, 12:02:30.00"));
  EXPECT_EQ(t.terminal.waits_until.size(), waits + 1);
}

// A stop signal or a key during the sleep ends it for the main loop; a
// stopped and continued process sleeps on to the same moment, which it may
// have passed meanwhile.
TEST(WindowSleepTest, AStopOfTheProcessDoesNotLengthenTheSleep) {
  SleepingWaiter t(R"(??-???-????, ??:??:3? echo)");
  t.clock.Set(2027, 1, 5, 12, 0, 1, 0);
  t.terminal.stops.emplace(t.clock.NowMs() + 5000, 10000);
  SleepToNextWindow(t.program, t.scheduler);
  EXPECT_EQ(t.clock.NowMs(), MsOfStamp(" 5-JAN-2027, 12:00:30.00"));
  EXPECT_EQ(t.terminal.waits_until.size(), 1u);

  // Stopped past the window's start: awake at the continue, in the window.
  t.clock.Set(2027, 1, 5, 12, 1, 1, 0);
  t.terminal.stops.emplace(t.clock.NowMs() + 5000, 29500);
  SleepToNextWindow(t.program, t.scheduler);
  EXPECT_EQ(t.clock.NowMs(), MsOfStamp(" 5-JAN-2027, 12:01:35.50"));
  EXPECT_EQ(t.terminal.waits_until.size(), 2u);
}

}  // namespace
}  // namespace mavik
