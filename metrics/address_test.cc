/*
 * Runs a table of texts through the address parser and compares the outcome with the host and port
 * expected. The rows cover names, bracketed addresses, the empty host, both sides of the port
 * range and broken punctuation.
 */
#include "metrics/address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace mavik {
namespace {

// The form only: whether a host resolves is the resolver's to say.
TEST(MetricsAddressTest, TheFormsAndWhatIsNotOne) {
  struct Case {
    const char* text;
    bool valid;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"127.0.0.1:9184", true, "127.0.0.1", 9184},
      {"localhost:9184", true, "localhost", 9184},
      {"metrics.example:80", true, "metrics.example", 80},
      {"[::1]:9184", true, "::1", 9184},
      {"[fe80::1:2]:65535", true, "fe80::1:2", 65535},
      {":9184", true, "", 9184},
      {"9184", false, "", 0},
      {":0", false, "", 0},
      {":65536", false, "", 0},
      {":", false, "", 0},
      {"127.0.0.1:", false, "", 0},
      {"127.0.0.1:91a", false, "", 0},
      {"127.0.0.1", false, "", 0},
      {"::1:80", false, "", 0},  // an IPv6 address without brackets
      {"[::1]80", false, "", 0},
      {"[::1:80", false, "", 0},
      {"[]:80", false, "", 0},
      {"[localhost]:80", false, "", 0},
      {" 127.0.0.1:80", false, "", 0},
      {"local host:80", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<MetricsAddress> a = ParseMetricsAddress(c.text);
    // A wrong verdict ends the whole test here, so later rows are not tried; a wrong host or port
    // lets the loop go on. The trace names the row at fault.
    ASSERT_EQ(a.has_value(), c.valid);
    if (!a) continue;
    EXPECT_EQ(a->host, c.host);
    EXPECT_EQ(a->port, c.port);
  }
}

}  // namespace
}  // namespace mavik
