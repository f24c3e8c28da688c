/*
 * Turns the text of a metrics entry into a host and port, or into nothing when a part is
 * malformed. ParseMetricsAddress splits the text by its form, lets IsIpv4 or IsIpv6 judge the
 * host, and gives the rest to PortOf. No name is looked up, so "localhost:80" is refused.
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
  // At most five digits, so the sum stays within 99999 and cannot overflow an int. Leading zeros
  // pass: "00080" gives 80.
  if (!AllDigits(text) || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) port = port * 10 + (c - '0');
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

// Four decimal parts of 0 to 255, no leading zeros (which some readers take
// for octal).
bool IsIpv4(std::string_view text) {
  int parts = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (!AllDigits(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    for (char c : part) value = value * 10 + (c - '0');
    if (value > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts == 4;
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Groups of up to four hex digits, one "::" at most, eight groups without
// it, an IPv4 tail in place of the last two.
bool IsIpv6(std::string_view text) {
  if (text.empty()) return false;
  const std::size_t gap = text.find("::");
  // Starting one past the first gap also finds an overlapping one, so ":::" is refused too.
  if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) {
    return false;
  }
  int groups = 0;
  auto count = [&groups](std::string_view part, bool last) {
    // Either side of the gap may be empty: "::" alone leaves groups at 0.
    if (part.empty()) return true;
    std::size_t start = 0;
    while (true) {
      const std::size_t colon = part.find(':', start);
      const std::string_view group = part.substr(start, colon - start);
      if (colon == std::string_view::npos && last && group.find('.') != std::string_view::npos) {
        if (!IsIpv4(group)) return false;
        groups += 2;
        return true;
      }
      if (group.empty() || group.size() > 4) return false;
      for (char c : group) {
        if (!IsHex(c)) return false;
      }
      ++groups;
      if (colon == std::string_view::npos) return true;
      start = colon + 1;
    }
  };
  if (gap == std::string_view::npos) return count(text, true) && groups == 8;
  // The gap must stand for at least one group, hence fewer than eight.
  return count(text.substr(0, gap), false) && count(text.substr(gap + 2), true) && groups < 8;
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
    // In "[::1]:9184" close is 4: the host is the 3 characters from 1, and the port starts at 6.
    const std::string_view host = text.substr(1, close - 1);
    if (!IsIpv6(host)) return std::nullopt;
    address.host = std::string(host);
    address.ipv6 = true;
    port = text.substr(close + 2);
  } else {
    // The last colon splits "::1:80" into "::1" and "80", and IsIpv4 refuses that host: IPv6 needs
    // its brackets.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view host = text.substr(0, colon);
    if (!host.empty() && !IsIpv4(host)) return std::nullopt;
    address.host = std::string(host);
    port = text.substr(colon + 1);
  }
  const std::optional<int> number = PortOf(port);
  if (!number) return std::nullopt;
  address.port = *number;
  return address;
}

std::optional<std::string> MetricsKeyValue(Program& program) {
  const std::int32_t n = CountKey(program, kMetricsKey);
  // Entries are counted from 1, so the count is also the index of the last one.
  if (n < 1) return std::nullopt;
  return GetValue(program, kMetricsKey, n).str();
}

}  // namespace mavik
