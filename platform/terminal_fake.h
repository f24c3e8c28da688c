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
/// advance the fake clock at once.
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
  int video_mode = 3;
  std::vector<int> mode_switches;
  int key_tests = 0;  // KeyWaiting calls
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
    const std::int64_t end = clock_.NowMs() + ms;
    while (!arrivals.empty() && arrivals.begin()->first <= end) RunFirstArrival();
    clock_.AdvanceMs(end - clock_.NowMs());
    if (on_pause) on_pause();
  }
  bool WaitForInput(int ms) override {
    waits.push_back(ms);
    if (!keys.empty() || !wait_sleeps) return true;
    const std::int64_t end = clock_.NowMs() + ms;
    if (!arrivals.empty() && arrivals.begin()->first <= end) {
      RunFirstArrival();
      return true;
    }
    clock_.AdvanceMs(end - clock_.NowMs());
    return false;
  }
  int VideoMode() override { return video_mode; }
  void SetTextMode(int mode) override {
    mode_switches.push_back(mode);
    video_mode = mode;
    screen.clear();
  }
  void TakeKeyboard() override { keyboard_taken = true; }
  void ReleaseKeyboard() override {
    keyboard_taken = false;
    ++keyboard_releases;
  }

 private:
  // Moves the clock to the first arrival (never back) and runs it.
  void RunFirstArrival() {
    auto first = arrivals.begin();
    if (first->first > clock_.NowMs()) clock_.AdvanceMs(first->first - clock_.NowMs());
    std::function<void()> arrival = std::move(first->second);
    arrivals.erase(first);
    arrival();
  }

  FakeClock& clock_;
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_TERMINAL_FAKE_H_
