/*
 * Builds the state lines for the service manager and sends them through Tell, which drops them
 * when there is no supervisor. SupervisorState links the calls: the remembered status suppresses
 * repeats, and the command count and last sign of life decide whether TellAlive speaks.
 * TellCommandStarted and TellCommandEnded must be paired, or the watchdog messages stay off.
 */
#include "program/supervisor.h"

#include <string>

namespace mavik {

namespace {

constexpr std::int64_t kNsPerMs = 1000000;

void Tell(Program& program, std::string_view state) {
  if (program.platform.supervisor != nullptr) program.platform.supervisor->Notify(state);
}

// The first call stores the answer, 0 without a supervisor, so a later change of interval goes
// unnoticed.
std::int64_t WatchdogMs(Program& program) {
  SupervisorState& state = program.supervisor;
  if (!state.watchdog_asked) {
    state.watchdog_asked = true;
    SupervisorNotify* supervisor = program.platform.supervisor;
    state.watchdog_ms = supervisor != nullptr ? supervisor->WatchdogIntervalMs() : 0;
  }
  return state.watchdog_ms;
}

}  // namespace

void TellReady(Program& program) {
  program.supervisor.ready = true;
  Tell(program, "READY=1");
}

void TellReloading(Program& program) { Tell(program, "RELOADING=1"); }

void TellReloaded(Program& program) {
  program.supervisor.status = "Configuration reloaded";
  Tell(program, "READY=1\nSTATUS=Configuration reloaded");
}

void TellReloadRefused(Program& program, std::string_view reason) {
  // One line: the status is what is left up to the first line end.
  std::string status(reason.substr(0, reason.find_first_of("\r\n")));
  // Stored here too, so that TellStatus compares with the refusal and can send the earlier status
  // again.
  program.supervisor.status = status;
  Tell(program, "STATUS=" + status + "\nREADY=1");
}

void TellStopping(Program& program) { Tell(program, "STOPPING=1"); }

void TellStatus(Program& program, std::string_view status) {
  if (program.supervisor.status == status) return;
  program.supervisor.status = std::string(status);
  Tell(program, "STATUS=" + program.supervisor.status);
}

void TellAlive(Program& program) {
  const std::int64_t interval_ms = WatchdogMs(program);
  SupervisorState& state = program.supervisor;
  if (interval_ms <= 0 || state.commands_running > 0) return;
  const std::int64_t now = program.platform.clock->Time().instant_ns;
  // With a 2000 ms interval, a call 400 ms after the last sign is dropped and one after 500 ms is
  // told.
  const std::int64_t since = now - state.last_alive_ns;
  // A clock set back counts as time gone by: better told once too often.
  if (state.alive_told && since >= 0 && since < interval_ms * kNsPerMs / 4) return;
  state.alive_told = true;
  state.last_alive_ns = now;
  Tell(program, "WATCHDOG=1");
}

// Half the interval exceeds the quarter TellAlive holds back, so a sign is due after each full
// step.
std::int64_t AliveStepNs(Program& program) { return WatchdogMs(program) * kNsPerMs / 2; }

void TellCommandStarted(Program& program) {
  const std::int64_t interval_ms = WatchdogMs(program);
  SupervisorState& state = program.supervisor;
  // The count grows even without a watchdog, keeping the pairs balanced; only the step from 0 to 1
  // is told.
  if (state.commands_running++ > 0 || interval_ms <= 0) return;
  Tell(program, "WATCHDOG_USEC=0");
}

void TellCommandEnded(Program& program) {
  const std::int64_t interval_ms = WatchdogMs(program);
  SupervisorState& state = program.supervisor;
  if (state.commands_running > 0) --state.commands_running;
  if (state.commands_running > 0 || interval_ms <= 0) return;
  // The interval the supervisor gave, and at once a sign of life.
  Tell(program, "WATCHDOG_USEC=" + std::to_string(interval_ms * 1000) + "\nWATCHDOG=1");
  // Counts as TellAlive's own sign, so the next one waits a quarter interval.
  state.alive_told = true;
  state.last_alive_ns = program.platform.clock->Time().instant_ns;
}

}  // namespace mavik
