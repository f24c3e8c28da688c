/*
 * Runs ParseMetricsAddress over a table of texts, checking host, ipv6 and port for those it must
 * take and only the refusal for the rest. The valid rows cover both port limits, 1 and 65535, and
 * the shortened, full and IPv4-tailed forms of IPv6.
 */
#include "metrics/address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace mavik {
namespace {

TEST(MetricsAddressTest, TheThreeFormsAndWhatIsNotOne) {
  struct Case {
    const char* text;
    bool valid;
    const char* host;
    bool ipv6;
    int port;
  };
  const Case cases[] = {
      {"127.0.0.1:9184", true, "127.0.0.1", false, 9184},
      {"0.0.0.0:1", true, "0.0.0.0", false, 1},
      {"[::1]:9184", true, "::1", true, 9184},
      {"[fe80::1:2]:65535", true, "fe80::1:2", true, 65535},
      {"[::ffff:192.0.2.1]:80", true, "::ffff:192.0.2.1", true, 80},
      {"[1:2:3:4:5:6:7:8]:80", true, "1:2:3:4:5:6:7:8", true, 80},
      {":9184", true, "", false, 9184},
      {"9184", false, "", false, 0},
      {":0", false, "", false, 0},
      {":65536", false, "", false, 0},
      {":", false, "", false, 0},
      {"127.0.0.1:", false, "", false, 0},
      {"127.0.0.1:91a", false, "", false, 0},
      {"127.0.0.1", false, "", false, 0},
      {"127.0.0.256:80", false, "", false, 0},
      {"127.0.0:80", false, "", false, 0},
      {"127.0.0.01:80", false, "", false, 0},
      {"localhost:80", false, "", false, 0},
      {"::1:80", false, "", false, 0},
      {"[::1]80", false, "", false, 0},
      {"[::1:80", false, "", false, 0},
      {"[1::2::3]:80", false, "", false, 0},
      {"[12345::]:80", false, "", false, 0},
      {"[1:2:3:4:5:6:7:8:9]:80", false, "", false, 0},
      {"[]:80", false, "", false, 0},
      {" 127.0.0.1:80", false, "", false, 0},
  };
  for (const Case& c : cases) {
    // Names the row's text in a failure, since all rows share the same checks.
    SCOPED_TRACE(c.text);
    const std::optional<MetricsAddress> a = ParseMetricsAddress(c.text);
    // Fatal on a mismatch, so the rows after it are not tried. A row rightly refused stops at the
    // continue, and its host, ipv6 and port are never compared.
    ASSERT_EQ(a.has_value(), c.valid);
    if (!a) continue;
    EXPECT_EQ(a->host, c.host);
    EXPECT_EQ(a->ipv6, c.ipv6);
    EXPECT_EQ(a->port, c.port);
  }
}

}  // namespace
}  // namespace mavik
