#include <windows.h>

#include <string>

#include "platform/member_name.h"

namespace mavik {

std::string MemberName() {
  char host[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof host;
  const std::string pid = std::to_string(GetCurrentProcessId());
  if (!GetComputerNameA(host, &size) || size == 0) return "unknown " + pid;
  return std::string(host, size) + " " + pid;
}

}  // namespace mavik
