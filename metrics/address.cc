/*
 * Splits a metrics value into host and port and refuses malformed text without looking anything
 * up. A leading bracket chooses the IPv6 form, anything else is cut at its last colon, and both
 * ways end in the same port check.
 */
#include "metrics/address.h"

#include <cstdint>

#include "program/store_access.h"
#include "support/configuration_keys.h"

namespace mavik {

namespace {

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<int> PortOf(std::string_view text) {
  // Five digits at most keep the sum far from overflow; "00080" still gives 80, but a sixth digit
  // is refused.
  if (!AllDigits(text) || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) port = port * 10 + (c - '0');
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

// What a resolver could take for a host: no blank, no bracket, and no
// colon (an IPv6 address goes in brackets, so the port is never in doubt).
bool CouldBeHost(std::string_view host, bool bracketed) {
  if (host.empty()) return false;
  for (char c : host) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= ' ' || u >= 127 || c == '[' || c == ']' || c == '/' || (c == ':' && !bracketed)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<MetricsAddress> ParseMetricsAddress(std::string_view text) {
  MetricsAddress address;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return std::nullopt;
    }
    // For "[::1]:9184" the bracket closes at 4, so three characters from 1 give "::1" and the port
    // starts at 6.
    const std::string_view host = text.substr(1, close - 1);
    if (!CouldBeHost(host, true) || host.find(':') == std::string_view::npos) return std::nullopt;
    address.host = std::string(host);
    port = text.substr(close + 2);
  } else {
    // "::1:80" splits into "::1" and "80" here, and the colon left in the host then refuses it.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view host = text.substr(0, colon);
    if (!host.empty() && !CouldBeHost(host, false)) return std::nullopt;
    address.host = std::string(host);
    port = text.substr(colon + 1);
  }
  const std::optional<int> number = PortOf(port);
  if (!number) return std::nullopt;
  address.port = *number;
  return address;
}

std::optional<std::string> MetricsKeyValue(Program& program) {
  // Entries are numbered from 1, so the count is also the number of the last one.
  const std::int32_t n = CountKey(program, kMetricsKey);
  if (n < 1) return std::nullopt;
  return GetValue(program, kMetricsKey, n).str();
}

}  // namespace mavik
