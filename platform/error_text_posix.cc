/*
 * Turns an errno value of either sign into strerror's text.
 */
#include <cstring>
#include <string>

#include "platform/error_text.h"

namespace mavik {

std::string ErrorText(int error) { return std::strerror(error < 0 ? -error : error); }

}  // namespace mavik
