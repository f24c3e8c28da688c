/*
 * Compares a lowercased copy of the name with the two device names.
 */
#include "platform/device_names.h"

namespace mavik {

DeviceName DeviceNameOf(const std::string& name) {
  std::string n = name;
  // Only one colon is dropped, so "con::" stays too long.
  if (!n.empty() && n.back() == ':') n.pop_back();
  if (n.size() != 3) return DeviceName::kNone;
  for (char& c : n) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (n == "con") return DeviceName::kConsole;
  if (n == "nul") return DeviceName::kNull;
  return DeviceName::kNone;
}

}  // namespace mavik
