#include "mavik_config/health.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

namespace mavik {
namespace {

// The verdict for each metrics entry and answer, and where it was asked.
TEST(HealthTest, VerdictsAndWhereTheyAsk) {
  struct Case {
    std::optional<std::string> metrics;
    int answer;         // what /healthz gives
    const char* asked;  // host:port asked, "" when nothing was
    int code;
    const char* line;
  } cases[] = {
      {std::nullopt, 200, "", 0, "no metrics entry: nothing to ask, counted healthy"},
      {"127.0.0.1:9184", 200, "127.0.0.1:9184", 0, "http://127.0.0.1:9184/healthz: 200, healthy"},
      {":9184", 503, "127.0.0.1:9184", 1, "http://127.0.0.1:9184/healthz: 503, not healthy"},
      {"0.0.0.0:9184", 200, "127.0.0.1:9184", 0, "http://127.0.0.1:9184/healthz: 200, healthy"},
      {"[::1]:9", 200, "::1:9", 0, "http://[::1]:9/healthz: 200, healthy"},
      {"[::]:9", 200, "::1:9", 0, "http://[::1]:9/healthz: 200, healthy"},
      {"127.0.0.1:9184", -ECONNREFUSED, "127.0.0.1:9184", 1, nullptr},
      {"nine", 200, "", 1, "metrics nine is no address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.metrics.value_or("(none)"));
    std::string asked;
    const HealthVerdict verdict = JudgeHealth(c.metrics, [&](const HealthTarget& target) {
      asked = target.host + ":" + std::to_string(target.port);
      return c.answer;
    });
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(verdict.code, c.code);
    if (c.line != nullptr) {
      EXPECT_EQ(verdict.line, c.line);
    } else {
      EXPECT_EQ(verdict.line.rfind("http://127.0.0.1:9184/healthz: ", 0), 0u) << verdict.line;
    }
  }
}

}  // namespace
}  // namespace mavik
