#ifndef MAVIK_PLATFORM_ERROR_TEXT_H_
#define MAVIK_PLATFORM_ERROR_TEXT_H_

#include <string>

namespace mavik {

/// The system's own words for an error number that a service gave (-errno,
/// or on Windows a Windows code the logic does not tell apart).
std::string ErrorText(int error);

}  // namespace mavik

#endif  // MAVIK_PLATFORM_ERROR_TEXT_H_
