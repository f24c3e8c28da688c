#include <unistd.h>

#include <climits>
#include <string>

#include "platform/member_name.h"

namespace mavik {

std::string MemberName() {
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') {
    return "unknown " + std::to_string(getpid());
  }
  return std::string(host) + " " + std::to_string(getpid());
}

}  // namespace mavik
