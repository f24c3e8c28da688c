#ifndef MAVIK_PLATFORM_SHARED_MODULE_H_
#define MAVIK_PLATFORM_SHARED_MODULE_H_

#include <string>

namespace mavik {

/// A function of a module (a shared library) that ships with the program,
/// so that what only some configurations need is loaded only by them. The
/// module file_name is looked for beside the running executable (links
/// resolved; the build tree) and then in ../lib/mavik/modules from there (an
/// installed program). The function's address, loaded once and kept to the
/// end; nullptr with the system's words in *error when there is none.
void* LoadModuleFunction(const std::string& file_name, const char* function, std::string* error);

}  // namespace mavik

#endif  // MAVIK_PLATFORM_SHARED_MODULE_H_
