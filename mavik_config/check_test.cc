#include "mavik_config/check.h"

#include <gtest/gtest.h>

#include <string>

#include "support/configuration_keys.h"

namespace mavik {
namespace {

// A misspelt key is pointed to the key the waiter reads, written as the
// README writes it; every key of the waiter's list can be the answer.
TEST(NearestKeyTest, EveryKeyTheWaiterReadsIsSuggestedAsWritten) {
  struct Case {
    const char* typed;
    const char* nearest;
  } cases[] = {
      {"WAT", "wait"},
      {"LOGFLE", "logfile"},
      {"ECH", "echo"},
      {"COMAND", "command"},
      {"BYE.ECH", "bye.echo"},
      {"BYE.COMAND", "bye.command"},
      {"INCLUD", "include"},
      {"LOA", "load"},
      {"ONCE", "once!"},
      {"WL_AFTR!", "wl_after!"},
      {"WRITELST!", "Writelist!"},
      {"WATCH", "watch!"},
      {"METRIC", "metrics"},
      {"PARALEL!", "parallel!"},
      {"HEALTH.COMMAND_SECOND", "health.command_seconds"},
      {"logfle", "logfile"},
      {"CRONE", "cron"},
      {"FLET", "fleet"},
      {"fleet.cq", "fleet.ca"},
      {"fleet.crt", "fleet.cert"},
      {"fleet.kee", "fleet.key"},
      {"fleet.unreachible", "fleet.unreachable"},
      {"ZZZZZZZZ", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NearestKey(c.typed), c.nearest) << c.typed;
  // "!" is too short to be anyone's near miss.
  int suggested = 0;
  for (const char* key : kConfigurationKeys) {
    bool found = false;
    for (const Case& c : cases) found = found || std::string(c.nearest) == key;
    suggested += found;
  }
  EXPECT_EQ(suggested, static_cast<int>(std::size(kConfigurationKeys)) - 1);
}

}  // namespace
}  // namespace mavik
