#ifndef MAVIK_PLATFORM_TERMINAL_FAKE_H_
#define MAVIK_PLATFORM_TERMINAL_FAKE_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock_fake.h"
#include "platform/terminal.h"

namespace mavik {

/// Captured screen and report channels, a scripted keyboard, and pauses that
/// advance the fake clock at once. An arrival that sets the clock ends a
/// WaitUntil as the system's notice of it does.
class FakeTerminal final : public Terminal {
 public:
  explicit FakeTerminal(FakeClock& clock) : clock_(clock) {}

  std::string screen;  // "\r" marks a cursor move to column 1
  std::string report;
  std::string errors;  // standard error
  std::deque<int> keys;
  std::vector<int> pauses;  // every pause asked for, in ms
  int screen_error = 0;     // an errno: when not 0, screen writes fail with it
  int report_error = 0;     // an errno: when not 0, report writes fail with it
  int key_tests = 0;        // KeyWaiting calls
  int key_reads = 0;
  bool keyboard_taken = false;
  int keyboard_releases = 0;
  std::function<void()> on_pause;  // after the clock has moved
  std::vector<int> waits;          // every WaitForInput asked for, in ms
  // Whether a wait sleeps: until its time runs out or the first arrival.
  // Left off, a wait ends at once as a signal would end it, so that a test
  // scripted by its pauses (on_pause) sees a pass after every pause.
  bool wait_sleeps = false;
  // Things that happen at a moment of the fake clock (FakeClock::NowMs): a
  // key typed, a signal. A wait ends at the first of them; a pause runs
  // them as the clock passes them and goes on.
  std::multimap<std::int64_t, std::function<void()>> arrivals;
  // At a moment of the fake clock the process is stopped (SIGSTOP) for so
  // many ms and then continued: the clock moves on, a sleep on the wall
  // clock does not end for it, nothing is run.
  std::multimap<std::int64_t, std::int64_t> stops;
  std::vector<std::int64_t> waits_until;  // every WaitUntil's end, in ms of the clock
  // Set by an arrival (a child's end): the wait it ends says so.
  bool child_ended = false;

  int WriteScreen(std::string_view text) override {
    if (screen_error != 0) return -screen_error;
    screen.append(text);
    return 0;
  }
  int ScreenToColumnOne() override { return WriteScreen("\r"); }
  int WriteReport(std::string_view text) override {
    if (report_error != 0) return -report_error;
    report.append(text);
    return 0;
  }
  int FlushReport() override { return -report_error; }
  int WriteError(std::string_view text) override {
    errors.append(text);
    return 0;
  }
  bool KeyWaiting() override {
    ++key_tests;
    return !keys.empty();
  }
  int ReadKey() override {
    ++key_reads;
    if (keys.empty()) return 0;
    int k = keys.front();
    keys.pop_front();
    return k;
  }
  void Pause(int ms) override {
    pauses.push_back(ms);
    // A pause counts the time that passes, whatever the clock is set to.
    std::int64_t left = ms;
    while (left > 0) {
      Due due = NextDue(clock_.NowMs() + left);
      if (due == Due::kNone) break;
      left -= MoveToFirst(due);
      if (due == Due::kStop) {
        left -= RunFirstStop();
      } else {
        RunFirstArrival();
      }
    }
    if (left > 0) clock_.AdvanceMs(left);
    if (on_pause) on_pause();
  }
  // Sleeps as Pause does, but stops at the arrival that brings a key.
  int PauseForKey(int ms) override {
    if (!keys.empty()) return ms;
    std::int64_t left = ms;
    while (left > 0) {
      Due due = NextDue(clock_.NowMs() + left);
      if (due == Due::kNone) break;
      left -= MoveToFirst(due);
      if (due == Due::kStop) {
        left -= RunFirstStop();
        continue;
      }
      RunFirstArrival();
      if (!keys.empty() && left > 0) {
        pauses.push_back(ms - static_cast<int>(left));
        return static_cast<int>(left);
      }
    }
    if (left > 0) clock_.AdvanceMs(left);
    pauses.push_back(ms);
    if (on_pause) on_pause();
    return 0;
  }
  bool WaitForInput(int ms) override {
    waits.push_back(ms);
    if (!keys.empty() || !wait_sleeps) return true;
    std::int64_t left = ms;
    for (;;) {
      Due due = NextDue(clock_.NowMs() + left);
      if (due == Due::kNone) break;
      left -= MoveToFirst(due);
      if (due == Due::kArrival) {
        // A wait for a time is not woken by a setting of the clock, nor by a
        // child's end; anything else ends it.
        const int sets = clock_.sets;
        RunFirstArrival();
        if ((clock_.sets != sets || child_ended) && keys.empty()) continue;
        return true;
      }
      left -= RunFirstStop();
      if (left <= 0) return false;
    }
    clock_.AdvanceMs(left);
    return false;
  }
  WakeReason WaitUntil(std::int64_t instant_ns) override {
    const std::int64_t end = instant_ns / 1000000 + (instant_ns % 1000000 > 0 ? 1 : 0);
    waits_until.push_back(end);
    if (!keys.empty() || !wait_sleeps) return WakeReason::kInput;
    if (child_ended) {
      child_ended = false;
      return WakeReason::kChild;
    }
    for (;;) {
      if (clock_.NowMs() >= end) return WakeReason::kTime;
      Due due = NextDue(end);
      if (due == Due::kNone) break;
      MoveToFirst(due);
      if (due == Due::kStop) {
        // Continued: the timer on the wall clock ran on meanwhile.
        RunFirstStop();
        continue;
      }
      const int sets = clock_.sets;
      RunFirstArrival();
      if (clock_.sets != sets) return WakeReason::kClockSet;
      if (child_ended) {
        child_ended = false;
        return WakeReason::kChild;
      }
      return WakeReason::kInput;
    }
    clock_.AdvanceMs(end - clock_.NowMs());
    return WakeReason::kTime;
  }
  void TakeKeyboard() override { keyboard_taken = true; }
  void ReleaseKeyboard() override {
    keyboard_taken = false;
    ++keyboard_releases;
  }

 private:
  enum class Due { kNone, kArrival, kStop };

  // What comes first at or before the wall-clock moment until.
  Due NextDue(std::int64_t until) const {
    const bool arrival = !arrivals.empty() && arrivals.begin()->first <= until;
    const bool stop = !stops.empty() && stops.begin()->first <= until;
    if (stop && (!arrival || stops.begin()->first <= arrivals.begin()->first)) return Due::kStop;
    return arrival ? Due::kArrival : Due::kNone;
  }
  // Moves the clock to the first of its kind (never back); the ms it moved.
  std::int64_t MoveToFirst(Due due) {
    const std::int64_t at = due == Due::kStop ? stops.begin()->first : arrivals.begin()->first;
    const std::int64_t moved = at > clock_.NowMs() ? at - clock_.NowMs() : 0;
    clock_.AdvanceMs(moved);
    return moved;
  }
  void RunFirstArrival() {
    auto first = arrivals.begin();
    std::function<void()> arrival = std::move(first->second);
    arrivals.erase(first);
    arrival();
  }
  // The process is stopped and continued: time passes, nothing of it runs.
  // The ms it was stopped.
  std::int64_t RunFirstStop() {
    const std::int64_t stopped = stops.begin()->second;
    stops.erase(stops.begin());
    clock_.AdvanceMs(stopped);
    return stopped;
  }

  FakeClock& clock_;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_TERMINAL_FAKE_H_
