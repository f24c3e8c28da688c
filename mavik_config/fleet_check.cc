/*
 * Checks the fleet settings of a configuration and shows the claims etcd holds for its records.
 * CheckFleet adds problems to a report and goes on where it can, while ShowFleet prints a listing
 * or ends the process at the first failure. Both take their settings from ReadFleetSettings and
 * only list claims, waiting at most kAskBoundMs for an answer. ShowFleet joins claims to records
 * by the identity that is part of each claim's key.
 */
#include "mavik_config/fleet_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "fleet/etcd_gateway.h"
#include "fleet/fleet_store.h"
#include "fleet/start_fleet.h"
#include "mavik_config/quiet_platform.h"
#include "patterns/civil_moment.h"
#include "program/store_access.h"
#include "store/store.h"
#include "support/configuration_keys.h"
#include "support/record_identity.h"
#include "support/text.h"

namespace mavik {

namespace {

// How long check and fleet wait for etcd.
constexpr int kAskBoundMs = 2000;

// Entries are compared by their upper-case key, so the constants have to be folded the same way
// first.
std::string Stored(const char* key) { return UpperText(ShortString(key)).str(); }

// The last entry of a key, as the waiter takes it.
const EntryFrom* LastEntry(const ReadingRecord& record, const char* key) {
  const EntryFrom* last = nullptr;
  for (const EntryFrom& e : record.entries) {
    if (e.key == Stored(key)) last = &e;
  }
  return last;
}

bool Readable(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  // Opening is not enough: peek forces a first read, so an empty file counts as unreadable too.
  return file.good() && file.peek() != std::ifstream::traits_type::eof();
}

// A null at gives a problem with neither place nor entry, only its message.
void Say(CheckReport& report, bool error, const ReadingRecord& record, const EntryFrom* at,
         std::string message) {
  report.problems.push_back({error, at != nullptr ? record.PlaceOf(*at) : std::string(),
                             at != nullptr ? at->key + "=" + at->value : std::string(),
                             std::move(message)});
}

struct RecordShown {
  std::string identity;
  std::string text;  // as written
};

std::vector<RecordShown> RecordsOf(Program& program) {
  const std::int32_t n = CountKey(program, kWaitKey);
  std::vector<std::string_view> texts;
  for (std::int32_t k = 1; k <= n; ++k) {
    texts.push_back(StoredText(FindValueNode(program.store, kWaitKey, k)));
  }
  // The identities are worked out from the whole list in one call, and the result is matched to
  // texts by index. The views point at stored text, so the store must not change before the loop
  // below has copied them.
  const std::vector<ShortString> identities = RecordIdentities(texts);
  std::vector<RecordShown> records;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    records.push_back({identities[i].str(), std::string(texts[i])});
  }
  return records;
}

// A text from etcd shown on a terminal: its control characters as '?'.
std::string Printable(std::string text) {
  for (char& c : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and turn into
    // '?', spoiling UTF-8 text.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

[[noreturn]] void Fail(const std::string& what, const std::string& reason) {
  // Output already buffered goes out before the error message. std::exit does not unwind, so the
  // caller's local objects are not destroyed.
  std::fflush(stdout);
  std::fprintf(stderr, "mavik-config: %s: %s\n", what.c_str(), reason.c_str());
  std::exit(2);
}

}  // namespace

void CheckFleet(Program& program, const ReadingRecord& record, CheckReport& report) {
  const std::optional<FleetSettings> settings = ReadFleetSettings(program);
  if (!settings) return;
  const EntryFrom* key = LastEntry(record, kFleetKey);
  if (!FleetBuilt()) {
    Say(report, true, record, key, std::string(kNoFleetText) + ": the waiter will not start");
    return;
  }
  // No return here: the policy and the PEM files are still checked, so one run names as many
  // problems as it can.
  if (!settings->address) {
    Say(report, true, record, key,
        "not a fleet address (etcd://HOST:PORT[,HOST:PORT...]/PREFIX): " +
            settings->address_problem);
  }
  if (!settings->policy) {
    Say(report, true, record, LastEntry(record, kFleetUnreachableKey),
        "fleet.unreachable is skip or run");
  }
  const std::pair<const char*, const std::string*> files[] = {{kFleetCaKey, &settings->tls.ca},
                                                              {kFleetCertKey, &settings->tls.cert},
                                                              {kFleetKeyKey, &settings->tls.key}};
  for (const auto& [name, value] : files) {
    if (value->empty()) continue;
    const EntryFrom* at = LastEntry(record, name);
    // Without TLS the file is not opened and its entry is only a warning. When the address itself
    // is wrong, the TLS choice is unknown and the file is tested all the same.
    if (settings->address && !settings->address->tls) {
      Say(report, false, record, at, std::string(name) + " is read only with etcds://");
    } else if (!Readable(*value)) {
      Say(report, true, record, at, "cannot read the PEM file " + *value);
    }
  }
  // The two empty() results differ exactly when one of the pair is set; both or neither pass.
  if (settings->address && settings->address->tls &&
      settings->tls.cert.empty() != settings->tls.key.empty()) {
    Say(report, true, record, key, "fleet.cert and fleet.key go together");
  }
  // Errors() counts the whole report, including problems found before this function was called, so
  // etcd is asked only when nothing else is an error.
  if (report.Errors() > 0 || !settings->address) return;
  const std::unique_ptr<FleetStore> store = MakeEtcdGateway(*settings->address, settings->tls);
  std::vector<StoredClaim> claims;
  std::string problem;
  if (!store->List(settings->address->prefix + "/", &claims, &problem, kAskBoundMs)) {
    // A warning, not an error: the answer depends on the moment and on the machine check runs on.
    // The listed claims themselves are not used.
    Say(report, false, record, key, "etcd does not answer from here now: " + problem);
  }
}

int ShowFleet(const std::string& path, int count) {
  QuietPlatform quiet(path);
  Program program(quiet.platform());
  ReadingRecord record;
  // Set before ReadAsWaiter so that a configuration that stops the waiter ends here with a
  // message; Fail does not return, so reading never resumes after a stop.
  quiet.end.on_end = [&](int code) {
    Fail(path, "the configuration stops the waiter with exit code " + std::to_string(code) +
                   " (see mavik-config check)");
  };
  ReadAsWaiter(program, record);
  quiet.end.on_end = nullptr;
  const std::optional<FleetSettings> settings = ReadFleetSettings(program);
  if (!settings) Fail(path, "no fleet key: this waiter runs alone");
  if (!FleetBuilt()) Fail(path, kNoFleetText);
  if (!settings->address) Fail(settings->value, settings->address_problem);
  const std::unique_ptr<FleetStore> store = MakeEtcdGateway(*settings->address, settings->tls);
  // The closing slash keeps a neighbour out: "/jobs/" does not match keys under "/jobs2/".
  const std::string prefix = settings->address->prefix + "/";
  std::vector<StoredClaim> claims;
  std::string problem;
  if (!store->List(prefix, &claims, &problem, kAskBoundMs)) {
    Fail(settings->value, "etcd does not answer: " + problem);
  }

  // PREFIX/identity/window start -> the member that holds it, by identity,
  // in time order.
  std::map<std::string, std::vector<std::pair<std::int64_t, const StoredClaim*>>> windows;
  std::map<std::string, std::string> starts;
  for (const StoredClaim& c : claims) {
    // With prefix "/p/", the key "/p/ab/S" leaves "ab/S": identity "ab", window start "S". A key
    // without that second part is passed over.
    const std::string rest = c.key.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) continue;
    const std::optional<CivilMoment> start = ParseStamp(rest.substr(slash + 1));
    // A start that does not parse sorts as 0 but is still listed. The stored pointers reach into
    // claims, which must stay unchanged until the listing is built.
    windows[rest.substr(0, slash)].push_back({start ? ToHundredths(*start) : 0, &c});
  }
  std::string out = "Fleet " + settings->value +
                    ": the windows etcd holds claims of (each for its window and " +
                    std::to_string(kLeaseMarginSeconds) + " s), the newest last\n";
  for (const RecordShown& r : RecordsOf(program)) {
    out += "\n" + r.identity + "  " + r.text + "\n";
    auto found = windows.find(r.identity);
    if (found == windows.end()) {
      out += "  no window claimed\n";
      continue;
    }
    std::vector<std::pair<std::int64_t, const StoredClaim*>>& list = found->second;
    std::sort(list.begin(), list.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // Comparing first avoids an unsigned wrap: 12 claims with count 5 start at index 7, while 3
    // claims start at 0.
    const std::size_t from =
        list.size() > static_cast<std::size_t>(count) ? list.size() - count : 0;
    for (std::size_t i = from; i < list.size(); ++i) {
      const std::string& key = list[i].second->key;
      // Both the start and the value come from etcd, hence Printable on each.
      out += "  " + Printable(key.substr(key.rfind('/') + 1)) + "  " +
             Printable(list[i].second->value) + "\n";
    }
    // Taking out each identity that was shown leaves only those that match no record here, which
    // the count below reports.
    windows.erase(found);
  }
  if (!windows.empty()) {
    out += "\n" + std::to_string(windows.size()) +
           " record(s) of another configuration under the same prefix\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace mavik
