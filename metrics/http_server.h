#ifndef MAVIK_METRICS_HTTP_SERVER_H_
#define MAVIK_METRICS_HTTP_SERVER_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/server_sockets.h"

namespace mavik {

/// What the server hands out, asked on its thread.
class ScrapeSource {
 public:
  virtual ~ScrapeSource() = default;
  /// The exposition text of the moment (made again only after a change).
  virtual std::shared_ptr<const std::string> MetricsBody() = 0;
  /// Empty while healthy, else the reason in one line.
  virtual std::string HealthProblem() = 0;
};

/// How long a connection may take to send its request, and to take the
/// answer; a slow one is dropped rather than hold up the next.
inline constexpr int kRequestMs = 2000;
inline constexpr int kAnswerMs = 5000;
/// A request head longer than this is refused.
inline constexpr std::size_t kMaxRequestHead = 8192;

/// The whole answer to one request head ("GET /metrics HTTP/1.1" and its
/// header lines): /metrics and /healthz to GET and HEAD; 404, 405 or 400
/// to anything else. Every answer closes the connection.
std::string AnswerRequest(std::string_view head, ScrapeSource& source);

/// On the sockets' thread: answers connections one after the other until
/// the sockets are woken.
void ServeHttp(ServerSockets& sockets, ScrapeSource& source);

}  // namespace mavik

#endif  // MAVIK_METRICS_HTTP_SERVER_H_
