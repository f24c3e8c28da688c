/*
 * Checks the address parser with two tables, one of texts it must read and one of texts it must
 * refuse. The refusals compare the whole message, so a change of wording in the parser has to be
 * made here as well.
 */
#include "fleet/fleet_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mavik {
namespace {

// The second row covers a host name, a bracketed IPv6 address and a prefix that keeps its inner
// slash but loses the trailing one.
TEST(FleetAddressTest, ReadsMembersAndPrefix) {
  const struct {
    const char* text;
    bool tls;
    std::vector<std::string> endpoints;
    const char* prefix;
  } cases[] = {
      {"etcd://127.0.0.1:2379/mavik", false, {"127.0.0.1:2379"}, "mavik"},
      {"etcds://a.example:2379,b-2:2380,[::1]:2381/mavik/nightly/",
       true,
       {"a.example:2379", "b-2:2380", "[::1]:2381"},
       "mavik/nightly"},
  };
  for (const auto& c : cases) {
    std::string problem;
    const std::optional<FleetAddress> a = ParseFleetAddress(c.text, &problem);
    ASSERT_TRUE(a.has_value()) << c.text << ": " << problem;
    EXPECT_EQ(a->tls, c.tls);
    EXPECT_EQ(a->endpoints, c.endpoints);
    EXPECT_EQ(a->prefix, c.prefix);
  }
}

// Each row breaks one rule. The ports 0 and 65536 sit just outside the range, and the doubled
// comma yields an empty member, hence the message that ends after "in ".
TEST(FleetAddressTest, RefusesWhatIsNotOne) {
  const struct {
    const char* text;
    const char* problem;
  } cases[] = {
      {"http://127.0.0.1:2379/mavik", "not etcd://HOST:PORT/PREFIX nor etcds://..."},
      {"etcd://127.0.0.1:2379", "no /PREFIX after the members"},
      {"etcd://127.0.0.1:2379/", "an empty PREFIX"},
      {"etcd://127.0.0.1:2379/a b", "a PREFIX with a blank or a control character"},
      {"etcd://127.0.0.1/mavik", "no port in 127.0.0.1"},
      {"etcd://host/mavik", "no port in host"},
      {"etcd://127.0.0.1:0/mavik", "not a port from 1 to 65535: 0"},
      {"etcd://127.0.0.1:65536/mavik", "not a port from 1 to 65535: 65536"},
      {"etcd://a:1,,b:2/mavik", "no port in "},
      {"etcd://:2379/mavik", "no host in :2379"},
      {"etcd://h@st:2379/mavik", "not a host name: h@st"},
      {"etcd://[::1:2379/mavik", "a bracketed address without its end: [::1:2379"},
      {"etcd://[::1]/mavik", "no port after [::1]"},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_FALSE(ParseFleetAddress(c.text, &problem).has_value()) << c.text;
    EXPECT_EQ(problem, c.problem) << c.text;
  }
}

}  // namespace
}  // namespace mavik
