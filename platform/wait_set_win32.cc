// The wait between passes on Windows: one WaitForMultipleObjects over the
// stop event, the wall-clock timer and the handles the services handed in.
// Beyond the 64 handles of one wait the rest are looked at in turns of
// kTurnMs, so no handle is ever left out for good.

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/program_end.h"
#include "platform/services.h"
#include "platform/wait_set.h"
#include "platform/win32.h"

namespace mavik {

namespace {

constexpr std::int64_t kTicksTo1970 = 116444736000000000LL;  // 100 ns from 1601
constexpr DWORD kTurnMs = 50;

constexpr std::size_t SourceIndex(WaitSource source) { return static_cast<std::size_t>(source); }
constexpr std::size_t kSources = SourceIndex(WaitSource::kChildren) + 1;

std::int64_t NowTicks() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

class Win32WaitSet final : public WaitSet {
 public:
  explicit Win32WaitSet(ProgramEnd& end)
      : end_(end), stop_event_(static_cast<HANDLE>(Win32StopEvent())) {}
  ~Win32WaitSet() override {
    if (timer_ != nullptr) CloseHandle(timer_);
  }
  Win32WaitSet(const Win32WaitSet&) = delete;
  Win32WaitSet& operator=(const Win32WaitSet&) = delete;

  void SetSource(WaitSource source, std::vector<std::intptr_t> objects) override {
    sources_[SourceIndex(source)] = std::move(objects);
  }
  const std::vector<std::intptr_t>& Source(WaitSource source) const override {
    return sources_[SourceIndex(source)];
  }

  Woken Wait(const WaitRequest& request) override {
    if (end_.StopRequested() || end_.RequestPending()) return Woken::kSignal;
    const bool wall = request.wall_instant_ns != WaitRequest::kNoInstant;
    if (wall && !ArmTimer(request.wall_instant_ns)) return Woken::kFailed;
    const ULONGLONG start = GetTickCount64();
    const ULONGLONG limit =
        request.timeout_ns < 0 ? 0 : static_cast<ULONGLONG>(request.timeout_ns / 1000000);
    std::vector<HANDLE> handles;
    std::vector<Woken> reasons;
    if (stop_event_ != nullptr) {
      handles.push_back(stop_event_);
      reasons.push_back(Woken::kSignal);
    }
    if (wall) {
      handles.push_back(timer_);
      reasons.push_back(Woken::kWallTime);
    }
    const std::size_t fixed = handles.size();
    auto add = [&](WaitSource source, Woken reason) {
      for (std::intptr_t object : sources_[SourceIndex(source)]) {
        handles.push_back(reinterpret_cast<HANDLE>(object));
        reasons.push_back(reason);
      }
    };
    if (request.keyboard) add(WaitSource::kKeyboard, Woken::kKeyboard);
    if (request.watch) add(WaitSource::kConfigWatch, Woken::kWatch);
    if (request.children) add(WaitSource::kChildren, Woken::kChild);
    std::size_t turn = 0;
    for (;;) {
      const ULONGLONG now = GetTickCount64();
      DWORD left = INFINITE;
      if (request.timeout_ns >= 0) {
        if (now - start >= limit) return Woken::kTimeout;
        left = static_cast<DWORD>(limit - (now - start));
      }
      // The fixed handles and one turn's share of the others.
      std::vector<HANDLE> now_handles(handles.begin(), handles.begin() + fixed);
      std::vector<Woken> now_reasons(reasons.begin(), reasons.begin() + fixed);
      const std::size_t others = handles.size() - fixed;
      const std::size_t room = MAXIMUM_WAIT_OBJECTS - fixed;
      for (std::size_t i = 0; i < others && i < room; ++i) {
        const std::size_t at = fixed + (turn + i) % others;
        now_handles.push_back(handles[at]);
        now_reasons.push_back(reasons[at]);
      }
      if (others > room) {
        turn = (turn + room) % others;
        if (left > kTurnMs) left = kTurnMs;
      }
      if (now_handles.empty()) {
        if (left == INFINITE) return Woken::kFailed;
        Sleep(left);
        continue;
      }
      const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(now_handles.size()),
                                                now_handles.data(), FALSE, left);
      if (woke == WAIT_FAILED) return Woken::kFailed;
      if (woke == WAIT_TIMEOUT) continue;
      const DWORD index = woke - WAIT_OBJECT_0;
      if (index < now_reasons.size()) {
        if (now_reasons[index] == Woken::kSignal && !end_.StopRequested() &&
            !end_.RequestPending()) {
          continue;
        }
        return now_reasons[index];
      }
    }
  }

 private:
  // An absolute waitable timer goes off when the system time reaches the
  // instant, however the time gets there: a clock set forward past it, a
  // resume.
  bool ArmTimer(std::int64_t instant_ns) {
    if (timer_ == nullptr) timer_ = CreateWaitableTimerA(nullptr, TRUE, nullptr);
    if (timer_ == nullptr) return false;
    LARGE_INTEGER due{};
    due.QuadPart = instant_ns / 100 + kTicksTo1970;
    if (due.QuadPart <= NowTicks()) due.QuadPart = NowTicks();
    return SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) != 0;
  }

  ProgramEnd& end_;
  HANDLE stop_event_;
  HANDLE timer_ = nullptr;
  std::array<std::vector<std::intptr_t>, kSources> sources_;
};

}  // namespace

std::unique_ptr<WaitSet> MakeNativeWaitSet(ProgramEnd& end) {
  return std::make_unique<Win32WaitSet>(end);
}

}  // namespace mavik
