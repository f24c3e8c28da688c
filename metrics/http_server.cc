/*
 * Answers HTTP requests one connection at a time, with no thread or state per client. The loop
 * gathers bytes until a blank line ends the head, has the answer made as one string, sends it and
 * closes. Figures and health come from the source, asked anew for each request that needs them.
 */
#include "metrics/http_server.h"

#include <cerrno>

namespace mavik {

namespace {

std::string Answer(int status, const char* reason, const char* type, std::string_view body,
                   bool head_only, const char* extra = "") {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                    "\r\nContent-Type: " + type +
                    "\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\nCache-Control: no-store\r\nConnection: close\r\n" + extra + "\r\n";
  // HEAD gets the same header lines, with the length of the body it leaves out.
  if (!head_only) out.append(body);
  return out;
}

constexpr const char* kPlain = "text/plain; charset=utf-8";
constexpr const char* kExposition = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace

std::string AnswerRequest(std::string_view head, ScrapeSource& source) {
  // A head with bare line feeds has no "\r\n", so the line is then the whole head; the two spaces
  // and the version start are still found.
  const std::string_view line = head.substr(0, head.find("\r\n"));
  const std::size_t space = line.find(' ');
  const std::size_t second = space == std::string_view::npos ? space : line.find(' ', space + 1);
  if (second == std::string_view::npos || line.substr(second + 1).rfind("HTTP/1.", 0) != 0) {
    return Answer(400, "Bad Request", kPlain, "bad request\n", false);
  }
  const std::string_view method = line.substr(0, space);
  std::string_view path = line.substr(space + 1, second - space - 1);
  // "/metrics?x=1" is answered as "/metrics".
  path = path.substr(0, path.find('?'));
  const bool head_only = method == "HEAD";
  if (method != "GET" && !head_only) {
    return Answer(405, "Method Not Allowed", kPlain, "only GET and HEAD\n", false,
                  "Allow: GET, HEAD\r\n");
  }
  if (path == "/metrics") {
    const std::shared_ptr<const std::string> body = source.MetricsBody();
    return Answer(200, "OK", kExposition, *body, head_only);
  }
  if (path == "/healthz") {
    const std::string problem = source.HealthProblem();
    if (problem.empty()) return Answer(200, "OK", kPlain, "ok\n", head_only);
    return Answer(503, "Service Unavailable", kPlain, problem + "\n", head_only);
  }
  return Answer(404, "Not Found", kPlain, "not found\n", head_only);
}

void ServeHttp(ServerSockets& sockets, ScrapeSource& source) {
  std::string head;
  char buffer[2048];
  for (;;) {
    const int connection = sockets.Accept();
    if (connection < 0) return;  // woken, or the sockets broke
    head.clear();
    bool whole = false;
    bool woken = false;
    while (head.size() < kMaxRequestHead) {
      const int got = sockets.Receive(connection, buffer, sizeof buffer, kRequestMs);
      // A cancelled wait is remembered, so that the connection is closed before the loop ends.
      // Zero or another error gives up this connection only.
      if (got == -ECANCELED) woken = true;
      if (got <= 0) break;
      head.append(buffer, static_cast<std::size_t>(got));
      // The whole head is searched, not just the new piece, since the blank line may be split
      // between two receives.
      if (head.find("\r\n\r\n") != std::string::npos || head.find("\n\n") != std::string::npos) {
        whole = true;
        break;
      }
    }
    // A head that stopped short of both the blank line and the limit gets no answer, only the
    // close.
    if (whole) {
      sockets.Send(connection, AnswerRequest(head, source), kAnswerMs);
    } else if (head.size() >= kMaxRequestHead) {
      sockets.Send(connection,
                   "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: "
                   "0\r\nConnection: close\r\n\r\n",
                   kAnswerMs);
    }
    sockets.Close(connection);
    if (woken) return;
  }
}

}  // namespace mavik
