#ifndef MAVIK_SUPPORT_CONFIGURATION_KEYS_H_
#define MAVIK_SUPPORT_CONFIGURATION_KEYS_H_

// The keys the waiter reads and the actions a wait record can name, each
// written once, as the README writes it: the readers, the scheduler, the log
// writer, the metrics and mavik-config's check all take them from here, so
// check can never know a key the waiter does not read, nor miss one it does.
// The store looks keys up upper-cased, so the case here is the README's.

#include <cstddef>
#include <string>
#include <string_view>

namespace mavik {

inline constexpr char kWaitKey[] = "wait";
inline constexpr char kCronKey[] = "cron";
inline constexpr char kLogFileKey[] = "logfile";
inline constexpr char kEchoKey[] = "echo";
inline constexpr char kCommandKey[] = "command";
inline constexpr char kByeEchoKey[] = "bye.echo";
inline constexpr char kByeCommandKey[] = "bye.command";
inline constexpr char kIncludeKey[] = "include";
inline constexpr char kLoadKey[] = "load";
inline constexpr char kOnceKey[] = "once!";
inline constexpr char kListAfterKey[] = "wl_after!";
inline constexpr char kWriteListKey[] = "Writelist!";
inline constexpr char kProgressKey[] = "!";
inline constexpr char kWatchKey[] = "watch!";
inline constexpr char kMetricsKey[] = "metrics";
inline constexpr char kParallelKey[] = "parallel!";
inline constexpr char kHealthCommandSecondsKey[] = "health.command_seconds";
inline constexpr char kFleetKey[] = "fleet";
inline constexpr char kFleetCaKey[] = "fleet.ca";
inline constexpr char kFleetCertKey[] = "fleet.cert";
inline constexpr char kFleetKeyKey[] = "fleet.key";
inline constexpr char kFleetUnreachableKey[] = "fleet.unreachable";

/// Every key the waiter reads.
inline constexpr const char* kConfigurationKeys[] = {kWaitKey,
                                                     kCronKey,
                                                     kLogFileKey,
                                                     kEchoKey,
                                                     kCommandKey,
                                                     kByeEchoKey,
                                                     kByeCommandKey,
                                                     kIncludeKey,
                                                     kLoadKey,
                                                     kOnceKey,
                                                     kListAfterKey,
                                                     kWriteListKey,
                                                     kProgressKey,
                                                     kWatchKey,
                                                     kMetricsKey,
                                                     kParallelKey,
                                                     kFleetKey,
                                                     kFleetCaKey,
                                                     kFleetCertKey,
                                                     kFleetKeyKey,
                                                     kFleetUnreachableKey,
                                                     kHealthCommandSecondsKey};

/// The built-in actions of a wait record, matched upper-cased; any other
/// third word runs as a command.
inline constexpr char kShutdownAction[] = "*shutdown";
inline constexpr char kWriteListAction[] = "*Write_list";
inline constexpr const char* kBuiltInActions[] = {kShutdownAction, kWriteListAction};

/// True when word names one of kBuiltInActions, in any case: the one test
/// the waiter and mavik-config both make, so a new action is added once.
inline bool IsBuiltInAction(std::string_view word) {
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (std::string_view action : kBuiltInActions) {
    bool same = action.size() == word.size();
    for (std::size_t i = 0; same && i < word.size(); ++i) same = upper(action[i]) == upper(word[i]);
    if (same) return true;
  }
  return false;
}

/// The built-in actions as a list for a message: "*shutdown, *Write_list".
inline std::string BuiltInActionList() {
  std::string list;
  for (const char* action : kBuiltInActions)
    list += (list.empty() ? "" : ", ") + std::string(action);
  return list;
}

/// The reference that expands to the stamp: in lower case only, not a key.
inline constexpr char kNowReference[] = "now";

}  // namespace mavik

#endif  // MAVIK_SUPPORT_CONFIGURATION_KEYS_H_
