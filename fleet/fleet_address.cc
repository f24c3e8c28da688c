/*
 * Turns the text of a fleet address into its TLS flag, member list and key prefix, or into a
 * reason for refusing it. ParseFleetAddress takes off the scheme, splits at the first slash,
 * checks the prefix and then passes each comma-separated member to ReadEndpoint. The first failure
 * ends the parse, so a bad prefix is reported before a bad member. Nothing is resolved or
 * contacted; the checks are on the spelling alone.
 */
#include "fleet/fleet_address.h"

#include <cctype>
#include <cstddef>

namespace mavik {

namespace {

// The cast matters: the cctype functions are undefined for a negative char.
bool NameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
}

// "host:port" with a host name, an IPv4 address or a bracketed IPv6 one.
bool ReadEndpoint(std::string_view text, std::string* problem) {
  std::size_t colon;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    // A close of 1 is "[]", brackets with nothing between them.
    if (close == std::string_view::npos || close == 1) {
      *problem = "a bracketed address without its end: " + std::string(text);
      return false;
    }
    for (char c : text.substr(1, close - 1)) {
      if (std::isxdigit(static_cast<unsigned char>(c)) == 0 && c != ':' && c != '.') {
        *problem = "not an IPv6 address: " + std::string(text);
        return false;
      }
    }
    colon = close + 1;
    if (colon >= text.size() || text[colon] != ':') {
      *problem = "no port after " + std::string(text);
      return false;
    }
  } else {
    // The last colon splits off the port. A bare "::1:2379" leaves the host "::1", whose colons
    // NameCharacter refuses, so IPv6 needs its brackets.
    colon = text.rfind(':');
    if (colon == std::string_view::npos) {
      *problem = "no port in " + std::string(text);
      return false;
    }
    if (colon == 0) {
      *problem = "no host in " + std::string(text);
      return false;
    }
    for (char c : text.substr(0, colon)) {
      if (!NameCharacter(c)) {
        *problem = "not a host name: " + std::string(text.substr(0, colon));
        return false;
      }
    }
  }
  const std::string_view port = text.substr(colon + 1);
  long value = 0;
  for (char c : port) {
    // Stopping once value has passed 65535 keeps a long run of digits from overflowing. "65536"
    // itself ends the loop normally and falls to the range check below.
    if (std::isdigit(static_cast<unsigned char>(c)) == 0 || value > 65535) {
      value = -1;
      break;
    }
    value = value * 10 + (c - '0');
  }
  if (port.empty() || value < 1 || value > 65535) {
    *problem = "not a port from 1 to 65535: " + std::string(port);
    return false;
  }
  return true;
}

}  // namespace

std::optional<FleetAddress> ParseFleetAddress(std::string_view text, std::string* problem) {
  FleetAddress address;
  constexpr std::string_view kPlain = "etcd://";
  constexpr std::string_view kTls = "etcds://";
  // substr clamps to the text's length, so a text shorter than the scheme just compares unequal.
  if (text.substr(0, kPlain.size()) == kPlain) {
    text.remove_prefix(kPlain.size());
  } else if (text.substr(0, kTls.size()) == kTls) {
    address.tls = true;
    text.remove_prefix(kTls.size());
  } else {
    *problem = "not etcd://HOST:PORT/PREFIX nor etcds://...";
    return std::nullopt;
  }
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    *problem = "no /PREFIX after the members";
    return std::nullopt;
  }
  std::string_view members = text.substr(0, slash);
  std::string_view prefix = text.substr(slash + 1);
  while (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
  if (prefix.empty()) {
    *problem = "an empty PREFIX";
    return std::nullopt;
  }
  for (char c : prefix) {
    if (std::isgraph(static_cast<unsigned char>(c)) == 0) {
      *problem = "a PREFIX with a blank or a control character";
      return std::nullopt;
    }
  }
  address.prefix = std::string(prefix);
  for (;;) {
    const std::size_t comma = members.find(',');
    // Without a comma this takes the whole rest. Two commas in a row give an empty member, which
    // ReadEndpoint refuses with "no port in ".
    const std::string_view one = members.substr(0, comma);
    if (!ReadEndpoint(one, problem)) return std::nullopt;
    address.endpoints.emplace_back(one);
    if (comma == std::string_view::npos) break;
    members.remove_prefix(comma + 1);
  }
  return address;
}

}  // namespace mavik
