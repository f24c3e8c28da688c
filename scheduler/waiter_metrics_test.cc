#include "metrics/waiter_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/local_zone_fake.h"
#include "program/store_access.h"
#include "scheduler/metrics_records.h"
#include "scheduler/parallel_runs.h"
#include "scheduler/wait_records.h"
#include "store/block_list.h"
#include "support/text.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

// Unix seconds of a moment on 5 January 2027 in UTC (the fake zone's).
double At(int hour, int minute, int second, int hundredths = 0) {
  return 1799107200.0 + hour * 3600 + minute * 60 + second + hundredths / 100.0;
}

// The waiter's passes on fakes, their events told to the metrics. The
// command "long" takes long_ms of fake time, every other one none.
struct Waiter {
  Waiter() {
    Add("logfile", "");
    t.clock.Set(2027, 1, 5, 11, 59, 59, 95);
    t.runner.on_run = [this](const FakeProgramRunner::Started& started) {
      const int ms = started.text.rfind("long", 0) == 0 ? long_ms : 0;
      t.clock.AdvanceMs(ms);
      steady_ms += ms;
      return result;
    };
  }
  ~Waiter() { t.program.metrics = &NoMetrics(); }

  void Add(std::string_view key, std::string_view value) {
    AppendStoreText(t.program, UpperText(ShortString(key)));
    AppendStoreText(t.program, ShortString(value));
  }

  WaiterMetrics& Start() {
    metrics =
        std::make_unique<WaiterMetrics>(t.program, records, zone, [this] { return steady_ms; });
    t.program.metrics = metrics.get();
    PrepareWaitRecords(t.program, scheduler);
    return *metrics;
  }

  // Passes 100 ms apart until the clock reaches 12:00 and seconds.
  void PassesUntilSecond(int second) {
    const std::int64_t end = (12 * 3600 + second) * 1000LL;
    while (t.clock.NowMs() % 86400000 < end) {
      ScanWaitRecords(t.program, scheduler);
      t.clock.AdvanceMs(100);
      steady_ms += 100;
    }
  }

  const RecordCells& Record(int k) const { return *metrics->records()[k - 1]; }

  TestProgram t;
  SchedulerState scheduler;
  MetricsRecords records{scheduler};
  FakeLocalZone zone;
  std::int64_t steady_ms = 0;
  int long_ms = 0;
  RunResult result;
  std::unique_ptr<WaiterMetrics> metrics;
};

// A window that opens and closes while another record's command runs is
// missed; one that a pass still finds open is not, however late.
TEST(WaiterMetricsTest, WindowsMissedWhileACommandRuns) {
  struct Case {
    int long_ms;
    std::uint64_t missed_2;  // 12:00:01.0?
    std::uint64_t missed_3;  // every second at .5?
  };
  for (const Case c : {Case{300, 0, 0}, Case{900, 0, 1}, Case{3000, 1, 3}}) {
    SCOPED_TRACE(c.long_ms);
    Waiter w;
    w.Add("wait", "?5-JAN-2027, 12:00:00.0? long");
    w.Add("wait", "?5-JAN-2027, 12:00:01.0? short");
    w.Add("wait", "?5-JAN-2027, 12:00:0?.5? each");
    w.long_ms = c.long_ms;
    w.Start();
    w.PassesUntilSecond(10);
    EXPECT_EQ(w.Record(1).runs.load(), 1u);
    EXPECT_EQ(w.Record(1).missed_windows.load(), 0u);
    EXPECT_EQ(w.Record(2).missed_windows.load(), c.missed_2);
    EXPECT_EQ(w.Record(2).runs.load(), 1u - c.missed_2);
    EXPECT_EQ(w.Record(3).missed_windows.load(), c.missed_3);
    EXPECT_EQ(w.Record(3).runs.load(), 10u - c.missed_3);
    // Past the last window of each this day: the next is ten days on (?5).
    const double later = 10 * 86400.0;
    EXPECT_EQ(w.Record(1).next_window.load(), At(12, 0, 0) + later);
    EXPECT_EQ(w.Record(2).next_window.load(), At(12, 0, 1) + later);
    EXPECT_EQ(w.Record(3).next_window.load(), At(12, 0, 0, 50) + later);
  }
}

// The next window is the first one no pass has seen yet, in Unix time.
TEST(WaiterMetricsTest, NextWindowIsTheFirstNotSeen) {
  Waiter w;
  w.Add("wait", "?5-JAN-2027, 12:00:01.0? short");
  w.Add("wait", "?1-JAN-2030, 00:00 far");
  w.Add("wait", "31-FEB-2027, 00:00 never");
  w.Add("wait", "%now% follows");
  w.Add("wait", "two words");
  w.Add("wait", "%day%, 00:00 %what%");
  w.Add("day", "?1-JAN-2030");
  w.Add("what", "ls -l");
  w.Start();
  // Nothing is told before the first look.
  EXPECT_TRUE(std::isnan(w.Record(1).next_window.load()));
  ScanWaitRecords(w.t.program, w.scheduler);
  EXPECT_EQ(w.Record(1).next_window.load(), At(12, 0, 1));
  EXPECT_EQ(w.Record(2).next_window.load(), 1893456000.0);
  EXPECT_EQ(w.Record(3).next_window.load(), INFINITY);
  EXPECT_TRUE(std::isnan(w.Record(4).next_window.load()));
  EXPECT_EQ(w.Record(5).next_window.load(), INFINITY);
  EXPECT_EQ(w.Record(4).pattern, "%now%");
  EXPECT_EQ(w.Record(4).action, "follows");
  EXPECT_EQ(w.Record(5).pattern, "two words");
  EXPECT_EQ(w.Record(5).action, "");
  EXPECT_EQ(w.Record(6).pattern, "%day%, 00:00");
  EXPECT_EQ(w.Record(6).action, "%what%");
  EXPECT_EQ(w.Record(2).pattern, "?1-JAN-2030, 00:00");
  EXPECT_EQ(w.Record(2).action, "far");
  w.PassesUntilSecond(2);
  EXPECT_EQ(w.Record(1).runs.load(), 1u);
  EXPECT_EQ(w.Record(1).next_window.load(), At(12, 0, 1) + 10 * 86400.0);
  EXPECT_EQ(w.Record(1).last_run.load(), At(12, 0, 1, 5));
}

// A run fails on an exit word other than 0 or on a start that failed; its
// time lands in its bucket.
TEST(WaiterMetricsTest, RunsFailuresAndDurations) {
  struct Case {
    RunResult result;
    int long_ms;
    std::uint64_t failures;
    std::size_t bucket;  // the first bucket that counts it
  };
  const Case cases[] = {
      {{0, 0}, 50, 0, 0},                             // 0.05 s: 0.1
      {{0, 1}, 700, 1, 3},                            // exit code 1; 0.7 s: 1
      {{0, 256 + 9}, 0, 1, 0},                        // killed by signal 9
      {{2, 0}, 0, 1, 0},                              // did not start
      {{0, 0}, 4000000, 0, kDurationBuckets.size()},  // over an hour: +Inf only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.long_ms);
    Waiter w;
    w.Add("wait", "?5-JAN-2027, 12:00:00.0? long");
    w.result = c.result;
    w.long_ms = c.long_ms;
    w.Start();
    w.PassesUntilSecond(1);
    const RecordCells& r = w.Record(1);
    EXPECT_EQ(r.runs.load(), 1u);
    EXPECT_EQ(r.failures.load(), c.failures);
    EXPECT_EQ(r.last_exit_code.load(), c.result.exit_word);
    for (std::size_t b = 0; b < r.duration_counts.size(); ++b) {
      EXPECT_EQ(r.duration_counts[b].load(), b == c.bucket ? 1u : 0u) << b;
    }
    EXPECT_DOUBLE_EQ(r.duration_sum.load(), c.long_ms / 1000.0);
    EXPECT_EQ(w.metrics->command_running(), 0.0);
  }
}

// Unhealthy once a log file has taken no line for more than 10 s on end,
// healthy again with the next line; for good once the shutdown begins.
TEST(WaiterMetricsTest, HealthFollowsTheLogFilesAndTheShutdown) {
  Waiter w;
  WaiterMetrics& m = w.Start();
  EXPECT_EQ(m.HealthProblem(), "");
  m.LogWritten("a.log");
  m.LogRefused("a.log");
  w.steady_ms += 6000;
  m.LogLost("a.log");
  m.LogRefused("a.log");
  w.steady_ms += 4000;
  EXPECT_EQ(m.HealthProblem(), "");
  w.steady_ms += 1;
  EXPECT_EQ(m.HealthProblem(), "log file a.log has taken no line for 10 s");
  m.LogWritten("b.log");
  EXPECT_NE(m.HealthProblem(), "");
  m.LogWritten("a.log");
  EXPECT_EQ(m.HealthProblem(), "");
  ASSERT_EQ(m.log_file_count(), 2);
  EXPECT_EQ(m.log_file(0).file, "a.log");
  EXPECT_EQ(m.log_file(0).lines.load(), 2u);
  EXPECT_EQ(m.log_file(0).retries.load(), 2u);
  EXPECT_EQ(m.log_file(0).write_failures.load(), 1u);
  m.LogWritten("");
  EXPECT_EQ(m.log_file(2).file, "-");
  m.ShutdownBegun();
  EXPECT_EQ(m.HealthProblem(), "shutting down");
}

// A reload lays the records out anew: the new labels, the runs the list
// shows for each, while the layout a scrape may still be reading stays.
TEST(WaiterMetricsTest, RecordsReplacedByAReloadAreLaidOutAnew) {
  Waiter w;
  w.Add("wait", "?5-JAN-2027, 12:00:00.0? first");
  w.Start();
  w.PassesUntilSecond(1);
  const RecordTable& before = w.metrics->records();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0]->runs.load(), 1u);

  // As a reload leaves it: a second record, the first one's count kept.
  w.Add("wait", "?5-JAN-2027, 12:00:05.0? second");
  Clear(*w.t.program.platform.heap, w.scheduler.run_counters);
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(AppendRunCounter(*w.t.program.platform.heap, w.scheduler.run_counters));
  }
  const std::int32_t kept = 1;
  std::memcpy(Get(w.scheduler.run_counters, 1), &kept, sizeof kept);
  FindWaitRecords(w.t.program, w.scheduler);
  w.metrics->RecordsReplaced();

  ASSERT_EQ(w.metrics->records().size(), 2u);
  EXPECT_EQ(w.Record(1).runs.load(), 1u);
  EXPECT_EQ(w.Record(2).runs.load(), 0u);
  EXPECT_EQ(w.Record(2).pattern, "?5-JAN-2027, 12:00:05.0?");
  EXPECT_EQ(w.Record(2).action, "second");
  EXPECT_EQ(before[0]->action, "first");
  w.PassesUntilSecond(6);
  EXPECT_EQ(w.Record(2).runs.load(), 1u);
  EXPECT_EQ(w.Record(2).last_exit_code.load(), 0.0);
}

// While a command holds the loop up, the server's count between looks tells
// the windows that closed meanwhile, and leaves the one still open to the
// look that follows.
TEST(WaiterMetricsTest, WindowsMissedAreCountedWhileTheCommandRuns) {
  Waiter w;
  w.Add("wait", "?5-JAN-2027, 12:00:00.0? long");
  w.Add("wait", "?5-JAN-2027, 12:00:0?.5? each");
  std::vector<std::uint64_t> during;
  w.t.runner.on_run = [&w, &during](const FakeProgramRunner::Started& started) {
    if (started.text.rfind("long", 0) != 0) return w.result;
    for (int step = 0; step < 30; ++step) {  // 3 s in steps of 100 ms
      w.t.clock.AdvanceMs(100);
      w.steady_ms += 100;
      w.metrics->CountPassedWindows();
      during.push_back(w.Record(2).missed_windows.load());
    }
    return w.result;
  };
  w.Start();
  w.PassesUntilSecond(1);
  // The command began at 12:00:00.00 and its windows close at .59 of each
  // second: 00.5? is past by 00.60, 01.5? by 01.60, 02.5? by 02.60.
  ASSERT_EQ(during.size(), 30u);
  EXPECT_EQ(during[4], 0u);   // 00.50: open, not missed yet
  EXPECT_EQ(during[6], 1u);   // 00.70
  EXPECT_EQ(during[16], 2u);  // 01.70
  EXPECT_EQ(during[26], 3u);  // 02.70
  // Counted once: the look after the command adds none of them again.
  w.PassesUntilSecond(4);
  EXPECT_EQ(w.Record(2).missed_windows.load(), 3u);
  EXPECT_EQ(w.Record(2).runs.load(), 1u);  // 03.5?
}

// A command that runs longer than health.command_seconds makes the waiter
// unhealthy until it ends; without the key a command may run for ever.
TEST(WaiterMetricsTest, HealthFollowsALongCommand) {
  struct Case {
    const char* seconds;  // nullptr: no key
    bool unhealthy_after_a_minute;
  };
  for (const Case c : {Case{nullptr, false}, Case{"30", true}, Case{"0", false}}) {
    SCOPED_TRACE(c.seconds == nullptr ? "none" : c.seconds);
    Waiter w;
    if (c.seconds != nullptr) w.Add("health.command_seconds", c.seconds);
    WaiterMetrics& m = w.Start();
    m.CommandStarted();
    w.steady_ms += 30000;
    EXPECT_EQ(m.HealthProblem(), "");
    w.steady_ms += 30001;
    EXPECT_EQ(m.HealthProblem(), c.unhealthy_after_a_minute ? "a command has run for 60 s" : "");
    m.CommandEnded(RunResult{});
    EXPECT_EQ(m.HealthProblem(), "");
  }
}

// A record added at the top and a reload: every kept record keeps its
// identity and all its figures; only its place moves.
TEST(WaiterMetricsTest, AReloadKeepsEachKeptRecordsSeries) {
  Waiter w;
  w.Add("wait", "?5-JAN-2027, 12:00:00.0? false");
  w.Add("wait", "?5-JAN-2027, 12:00:00.5? true");
  w.t.runner.on_run = [](const FakeProgramRunner::Started& started) {
    RunResult result;
    result.exit_word = started.text.rfind("false", 0) == 0 ? 1 : 0;
    return result;
  };
  w.Start();
  w.PassesUntilSecond(1);
  const std::string first = w.Record(1).record;
  const std::string second = w.Record(2).record;
  ASSERT_NE(first, second);
  EXPECT_EQ(w.Record(1).failures.load(), 1u);
  const double success = w.Record(2).last_success.load();
  EXPECT_EQ(success, w.Record(2).last_run.load());
  EXPECT_GE(success, At(12, 0, 0, 50));

  // The reload as the scheduler leaves it: the new record first, the kept
  // ones' run counts moved with them.
  Clear(w.t.program, w.t.program.store);
  w.Add("logfile", "");
  w.Add("wait", "?5-JAN-2027, 12:00:05.0? new");
  w.Add("wait", "?5-JAN-2027, 12:00:00.0? false");
  w.Add("wait", "?5-JAN-2027, 12:00:00.5? true");
  Clear(*w.t.program.platform.heap, w.scheduler.run_counters);
  for (std::int32_t count : {0, 1, 1}) {
    ASSERT_TRUE(AppendRunCounter(*w.t.program.platform.heap, w.scheduler.run_counters));
    std::memcpy(Get(w.scheduler.run_counters, Count(w.scheduler.run_counters)), &count,
                sizeof count);
  }
  FindWaitRecords(w.t.program, w.scheduler);
  w.metrics->RecordsReplaced();

  ASSERT_EQ(w.metrics->records().size(), 3u);
  EXPECT_EQ(w.Record(2).record, first);
  EXPECT_EQ(w.Record(2).position, "2");
  EXPECT_EQ(w.Record(2).runs.load(), 1u);
  EXPECT_EQ(w.Record(2).failures.load(), 1u);
  EXPECT_EQ(w.Record(2).last_exit_code.load(), 1.0);
  EXPECT_EQ(w.Record(3).record, second);
  EXPECT_EQ(w.Record(3).last_success.load(), success);
  EXPECT_EQ(w.Record(3).duration_counts[0].load(), 1u);
  EXPECT_EQ(w.Record(1).runs.load(), 0u);
  EXPECT_EQ(w.Record(1).failures.load(), 0u);
  EXPECT_TRUE(std::isnan(w.Record(1).last_run.load()));
}

// The command label is the command as written, cut at its length.
TEST(WaiterMetricsTest, TheCommandLabelIsTheCommandAsWrittenCut) {
  Waiter w;
  w.Add("wait", "?5-JAN-2027, 12:00:00   sh -c 'echo  one'  ");
  w.Add("wait", "?5-JAN-2027, 12:00:00 *shutdown");
  w.Add("wait", "?5-JAN-2027, 12:00:00 " + std::string(100, 'x'));
  w.Start();
  EXPECT_EQ(w.Record(1).command, "sh -c 'echo  one'");
  EXPECT_EQ(w.Record(1).action, "sh");
  EXPECT_EQ(w.Record(2).command, "*shutdown");
  EXPECT_EQ(w.Record(3).command.size(), kCommandLabelLength);
  EXPECT_EQ(w.Record(3).command, std::string(kCommandLabelLength - 3, 'x') + "...");
}

// Cron records are served after the wait records, their schedule as the
// pattern and their runs counted as any record's.
TEST(WaiterMetricsTest, CronRecordsAreServedAfterTheWaitRecords) {
  Waiter w;
  w.Add("cron", "0 12 * * *   noon  now");
  w.Add("wait", "?5-JAN-2027, 12:00:00.0? first");
  w.Add("cron", "@hourly *Write_list");
  w.Start();
  w.PassesUntilSecond(1);
  ASSERT_EQ(w.metrics->records().size(), 3u);
  const struct {
    const char* record;
    const char* pattern;
    const char* action;
    std::uint64_t runs;
  } expected[] = {{"1", "?5-JAN-2027, 12:00:00.0?", "first", 1},
                  {"2", "0 12 * * *", "noon", 1},
                  {"3", "@hourly", "*Write_list", 0}};
  for (int k = 1; k <= 3; ++k) {
    const RecordCells& r = w.Record(k);
    const auto& e = expected[k - 1];
    EXPECT_EQ(r.position, e.record);
    EXPECT_EQ(r.pattern, e.pattern) << k;
    EXPECT_EQ(r.action, e.action) << k;
    EXPECT_EQ(r.runs.load(), e.runs) << k;
  }
  // After noon: the next runs are tomorrow's noon and the coming hour.
  EXPECT_EQ(w.Record(2).next_window.load(), At(12, 0, 0) + 86400.0);
  EXPECT_EQ(w.Record(3).next_window.load(), At(13, 0, 0));
}

// A cron run whose whole minute passes while a command runs is missed.
TEST(WaiterMetricsTest, ACronRunPassedOverWhileACommandRunsIsMissed) {
  Waiter w;
  w.Add("wait", "?5-JAN-2027, 12:00:00.0? long");
  w.Add("cron", "1 12 * * * x");
  w.long_ms = 3 * 60 * 1000;  // to 12:03
  w.Start();
  w.PassesUntilSecond(1);
  EXPECT_EQ(w.Record(2).runs.load(), 0u);
  EXPECT_EQ(w.Record(2).missed_windows.load(), 1u);
  EXPECT_EQ(w.Record(2).next_window.load(), At(12, 1, 0) + 86400.0);
}

}  // namespace
}  // namespace mavik

namespace mavik {
namespace {

// Side by side: the commands running are counted, each record's run shows
// while it goes, and a window that finds its record's run still going is
// counted once; its end goes to the record's figures.
TEST(WaiterMetricsTest, RunsSideBySide) {
  Waiter w;
  w.Add("parallel!", "");
  w.Add("wait", R"(??-???-????, ??:??:??.0 one)");
  w.Add("wait", R"(??-???-????, ??:??:??.0 two)");
  WaiterMetrics& metrics = w.Start();
  w.PassesUntilSecond(1);  // 12:00:00.05: both start
  EXPECT_EQ(metrics.command_running(), 2);
  EXPECT_EQ(w.Record(1).running.load(), 1);
  w.t.runner.End(2, RunResult{0, 1});
  ReapChildren(w.t.program, w.scheduler);
  EXPECT_EQ(metrics.command_running(), 1);
  EXPECT_EQ(w.Record(2).running.load(), 0);
  EXPECT_EQ(w.Record(2).failures.load(), 1u);
  EXPECT_EQ(w.Record(2).last_exit_code.load(), 1);
  w.PassesUntilSecond(3);  // two starts again twice; one is skipped twice
  EXPECT_EQ(w.Record(1).skipped_windows.load(), 2u);
  EXPECT_EQ(w.Record(2).skipped_windows.load(), 1u);
  EXPECT_EQ(w.Record(1).runs.load(), 1u);
}

}  // namespace
}  // namespace mavik
