#ifndef MAVIK_SUPPORT_CONFIGURATION_KEYS_H_
#define MAVIK_SUPPORT_CONFIGURATION_KEYS_H_

// The keys the waiter reads and the actions a wait record can name, each
// written once, as the README writes it: the readers, the scheduler, the log
// writer, the metrics and mavik-config's check all take them from here, so
// check can never know a key the waiter does not read, nor miss one it does.
// The store looks keys up upper-cased, so the case here is the README's.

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

/// The reference that expands to the stamp: in lower case only, not a key.
inline constexpr char kNowReference[] = "now";

}  // namespace mavik

#endif  // MAVIK_SUPPORT_CONFIGURATION_KEYS_H_
