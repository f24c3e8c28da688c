// The server on hand-driven sockets: what it listens on, what it answers,
// that it makes the text once per change, and that a bad address stops the
// start with its reason.

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>

#include "metrics/http_server.h"
#include "metrics/start_metrics.h"
#include "platform/local_zone_fake.h"
#include "platform/server_sockets_fake.h"
#include "program/store_access.h"
#include "support/text.h"
#include "tests/test_program.h"

namespace mavik {
namespace {

class FixedSource final : public ScrapeSource {
 public:
  std::shared_ptr<const std::string> MetricsBody() override {
    return std::make_shared<const std::string>("mavik_passes_total 3\n");
  }
  std::string HealthProblem() override { return problem; }
  std::string problem;
};

std::string Status(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }
std::string Body(const std::string& answer) {
  const std::size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? "" : answer.substr(end + 4);
}

TEST(HttpServerTest, AnswersTheTwoPathsAndRefusesTheRest) {
  struct Case {
    const char* request;
    const char* problem;
    const char* status;
    const char* body;
  };
  const Case cases[] = {
      {"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "", "HTTP/1.1 200 OK", "mavik_passes_total 3\n"},
      {"GET /metrics?x=1 HTTP/1.0\r\n\r\n", "", "HTTP/1.1 200 OK", "mavik_passes_total 3\n"},
      {"HEAD /metrics HTTP/1.1\r\n\r\n", "", "HTTP/1.1 200 OK", ""},
      {"GET /healthz HTTP/1.1\r\n\r\n", "", "HTTP/1.1 200 OK", "ok\n"},
      {"GET /healthz HTTP/1.1\r\n\r\n", "shutting down", "HTTP/1.1 503 Service Unavailable",
       "shutting down\n"},
      {"POST /metrics HTTP/1.1\r\n\r\n", "", "HTTP/1.1 405 Method Not Allowed",
       "only GET and HEAD\n"},
      {"GET / HTTP/1.1\r\n\r\n", "", "HTTP/1.1 404 Not Found", "not found\n"},
      {"GET /metrics\r\n\r\n", "", "HTTP/1.1 400 Bad Request", "bad request\n"},
      {"hello\r\n\r\n", "", "HTTP/1.1 400 Bad Request", "bad request\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    FixedSource source;
    source.problem = c.problem;
    const std::string answer = AnswerRequest(c.request, source);
    EXPECT_EQ(Status(answer), c.status);
    EXPECT_EQ(Body(answer), c.body);
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos);
    if (std::string(c.request).rfind("HEAD", 0) != 0) {
      EXPECT_NE(answer.find("\r\nContent-Length: " + std::to_string(std::string(c.body).size())),
                std::string::npos);
    }
  }
}

// Connections in turn: a request that comes in pieces is read whole, one
// that never ends its head is dropped unanswered, and the loop ends when
// the sockets are woken (here: when the queue is empty).
TEST(HttpServerTest, ServesConnectionsInTurn) {
  FakeServerSockets sockets;
  sockets.requests = {"GET /healthz HTTP/1.1\r\n\r\n", "GET /heal", "GET /metrics HTTP/1.0\n\n"};
  FixedSource source;
  ServeHttp(sockets, source);
  ASSERT_EQ(sockets.answers.size(), 3u);
  EXPECT_EQ(Body(sockets.answers[0]), "ok\n");
  EXPECT_EQ(sockets.answers[1], "");
  EXPECT_EQ(Body(sockets.answers[2]), "mavik_passes_total 3\n");
  EXPECT_EQ(sockets.closes, 3);
}

struct Started {
  Started() { AddEntry("logfile", ""); }
  void AddEntry(std::string_view key, std::string_view value) {
    AppendStoreText(t.program, UpperText(ShortString(key)));
    AppendStoreText(t.program, ShortString(value));
  }
  // Starts on the fake sockets; the exit code when the start stopped, else 0.
  int Start() {
    auto owned = std::make_unique<FakeServerSockets>();
    sockets = owned.get();
    sockets->refusals = refusals;
    try {
      sink = StartMetricsOn(t.program, NoPreparedRecords(), std::move(owned),
                            std::make_unique<FakeLocalZone>());
    } catch (const ProgramTerminated& end) {
      return end.code;
    }
    return 0;
  }
  ~Started() { t.program.metrics = &NoMetrics(); }

  TestProgram t;
  std::map<std::string, FakeServerSockets::Refusal> refusals;
  FakeServerSockets* sockets = nullptr;
  std::unique_ptr<MetricsSink> sink;
};

TEST(ServedMetricsTest, ListensWhereTheKeySaysAHostNameToo) {
  if (!MetricsBuilt()) GTEST_SKIP() << "this build serves no metrics";
  Started s;
  s.AddEntry("metrics", "localhost:9184");
  ASSERT_EQ(s.Start(), 0);
  ASSERT_EQ(s.sockets->listened.size(), 1u);
  EXPECT_EQ(s.sockets->listened[0].host, "localhost");
  EXPECT_EQ(s.sockets->listened[0].port, 9184);
  EXPECT_EQ(s.sockets->starts, 1);
  // The end of the shutdown sequence wakes the server and waits for it.
  s.sink->ShutdownEnded();
  EXPECT_TRUE(s.sockets->woken);
  EXPECT_GE(s.sockets->joins, 1);
}

TEST(ServedMetricsTest, AnAddressThatCannotServeStopsTheStartWithItsReason) {
  if (!MetricsBuilt()) GTEST_SKIP() << "this build serves no metrics";
  struct Case {
    const char* value;
    FakeServerSockets::Refusal refusal;
    const char* line;
  };
  const Case cases[] = {
      {"nowhere.invalid:9184",
       {-EADDRNOTAVAIL, "Name or service not known"},
       "Mavik: cannot serve metrics on nowhere.invalid:9184: Name or service not known"},
      {"nowhere.invalid:9184",
       {-EADDRINUSE, ""},
       "Mavik: cannot serve metrics on nowhere.invalid:9184: Address already in use"},
      {"nowhere.invalid", {0, ""}, "Mavik: cannot serve metrics on nowhere.invalid: not a host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Started s;
    s.AddEntry("metrics", c.value);
    s.refusals["nowhere.invalid"] = c.refusal;
    EXPECT_EQ(s.Start(), kMetricsAddressExitCode);
    EXPECT_NE(s.t.terminal.screen.find(c.line), std::string::npos) << s.t.terminal.screen;
    EXPECT_EQ(s.sink, nullptr);
  }
}

// Where the screen is the journal's stream, the stop that ends the start is
// an error to it.
TEST(ServedMetricsTest, AnAddressThatCannotServeIsAnErrorInTheJournal) {
  if (!MetricsBuilt()) GTEST_SKIP() << "this build serves no metrics";
  Started s;
  s.t.supervisor.journal = {true, true};
  s.AddEntry("metrics", "nowhere.invalid");
  EXPECT_EQ(s.Start(), kMetricsAddressExitCode);
  EXPECT_NE(
      s.t.terminal.screen.find("<3>Mavik: cannot serve metrics on nowhere.invalid: not a host"),
      std::string::npos)
      << s.t.terminal.screen;
}

// The text is made once per change of the figures and handed out between.
TEST(ServedMetricsTest, TheTextIsMadeOncePerChange) {
  if (!MetricsBuilt()) GTEST_SKIP() << "this build serves no metrics";
  Started s;
  s.AddEntry("metrics", "127.0.0.1:9184");
  s.AddEntry("wait", "?5-JAN-2027, 12:00:00 tick");
  ASSERT_EQ(s.Start(), 0);
  auto* source = dynamic_cast<ScrapeSource*>(s.sink.get());
  ASSERT_NE(source, nullptr);
  const std::shared_ptr<const std::string> first = source->MetricsBody();
  EXPECT_EQ(source->MetricsBody(), first);
  s.sink->PassBegun();
  const std::shared_ptr<const std::string> second = source->MetricsBody();
  EXPECT_NE(second, first);
  EXPECT_NE(second->find("\nmavik_passes_total 1\n"), std::string::npos) << *second;
  EXPECT_EQ(source->MetricsBody(), second);
}

}  // namespace
}  // namespace mavik
