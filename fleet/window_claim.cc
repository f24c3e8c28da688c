/*
 * Decides, once per record and window, whether this member runs the window or leaves it to
 * another. RunsHere finds the window's start, tries to create a key named after it in the shared
 * store and remembers the outcome in fleet.windows, so later passes in that window do not ask
 * again. SetReachable keeps the state of the store and reports its changes.
 */
#include "fleet/window_claim.h"

#include <algorithm>
#include <optional>

#include "logging/log_fan_out.h"
#include "patterns/civil_moment.h"
#include "patterns/next_window.h"
#include "program/console.h"
#include "support/fields.h"

namespace mavik {

namespace {

std::optional<std::int64_t> HundredthsOf(const ShortString& stamp) {
  const std::optional<CivilMoment> moment = ParseStamp(stamp.view());
  if (!moment) return std::nullopt;
  return ToHundredths(*moment);
}

ShortString RecordTag(std::uint16_t k) {
  return ShortString("(") + FormatNumber(k, 3, 0, true) + ")";
}

// Stays silent while nothing changes, so a long outage gives one warning; a new reason during the
// outage is reported again.
void SetReachable(Program& program, FleetMember& fleet, bool up, const std::string& problem) {
  if (up == fleet.up && (up || problem == fleet.problem)) return;
  fleet.up = up;
  fleet.problem = up ? std::string() : problem;
  if (up) {
    ReportWriteLine(program, "Fleet: etcd answers again");
  } else {
    ReportWriteLine(program,
                    std::string("Fleet: etcd unreachable (") + problem + "), windows " +
                        (fleet.policy == UnreachablePolicy::kRun ? "run anyway" : "skipped"),
                    LineKind::kWarning);
  }
  program.metrics->FleetReachable(up, fleet.problem);
}

}  // namespace

// Built from the window's start and not from the current moment, so members that look at different
// times within a window compete for the same key.
std::string ClaimKey(const FleetMember& fleet, const ShortString& identity,
                     const ShortString& window_start) {
  return fleet.prefix + "/" + identity.str() + "/" + window_start.str();
}

// The lease has to outlast the window, or the key could vanish and a second member claim it. With
// last at 1999 and now at 1750, left is 250 hundredths, rounded up to 3 seconds, plus the margin.
std::int64_t LeaseSeconds(const ShortString& pattern, const ShortString& stamp) {
  const std::optional<MatchWindow> window = WindowAt(pattern, stamp);
  const std::optional<std::int64_t> now = HundredthsOf(stamp);
  // Without a readable window or stamp there is no length to reckon with, so the margin alone is
  // the lease.
  if (!window || !now) return kLeaseMarginSeconds;
  const std::int64_t left = ToHundredths(window->last) - *now + 1;
  const std::int64_t seconds = (left + 99) / 100 + kLeaseMarginSeconds;
  return window->reaches_end ? kLongestLeaseSeconds : std::min(seconds, kLongestLeaseSeconds);
}

bool RunsHere(Program& program, FleetMember& fleet, std::uint16_t k, const ShortString& identity,
              const ShortString& pattern, const ShortString& stamp) {
  // A stamp the calendar cannot read (a year past 9999) names itself.
  const std::optional<MatchWindow> found = WindowAt(pattern, stamp);
  const ShortString start = found ? StampOf(found->first) : stamp;
  FleetMember::Window& window = fleet.windows[identity.str()];
  if (window.start == start.view()) return window.runs_here;
  // Noted before the store is asked, so an unreachable answer also settles this window: it is not
  // claimed again later.
  window.start = start.str();

  const std::optional<std::int64_t> now = HundredthsOf(stamp);
  ClaimAnswer answer;
  // Within this span the store is not asked, which spares the pass a wait of up to kClaimBoundMs.
  // A clock set back before failed_at falls outside it, so the store is asked.
  if (!fleet.up && now && *now >= fleet.failed_at && *now < fleet.retry_from) {
    answer.kind = ClaimAnswer::kUnreachable;
    // Handing back the same reason keeps SetReachable from repeating its warning.
    answer.problem = fleet.problem;
  } else {
    answer = fleet.store->CreateIfAbsent(ClaimKey(fleet, identity, start), fleet.name,
                                         LeaseSeconds(pattern, stamp), kClaimBoundMs);
  }

  switch (answer.kind) {
    case ClaimAnswer::kCreated:
      window.runs_here = true;
      SetReachable(program, fleet, true, std::string());
      program.metrics->FleetClaimed(k, FleetClaim::kWon, true, answer.seconds);
      break;
    // Another member's claim still proves that the store answers, so it ends an outage just as a
    // win does.
    case ClaimAnswer::kTaken:
      window.runs_here = false;
      SetReachable(program, fleet, true, std::string());
      LogToAll(program, ShortString(": ") + RecordTag(k) + " elsewhere :");
      program.metrics->FleetClaimed(k, FleetClaim::kElsewhere, false, answer.seconds);
      break;
    case ClaimAnswer::kUnreachable:
      // The policy alone decides here: with kRun, members cut off from the store may each run the
      // same window.
      window.runs_here = fleet.policy == UnreachablePolicy::kRun;
      if (now) {
        fleet.failed_at = *now;
        fleet.retry_from = *now + kRetryAfterHundredths;
      }
      SetReachable(program, fleet, false, answer.problem);
      LogToAll(program, ShortString("! ") + RecordTag(k) +
                            (window.runs_here ? " etcd: run" : " etcd: skip"));
      program.metrics->FleetClaimed(k, FleetClaim::kUnreachable, window.runs_here, answer.seconds);
      break;
  }
  return window.runs_here;
}

}  // namespace mavik
