/*
 * Finds a module in one of two folders reckoned from the executable's real path and returns the
 * address of one function in it, or the first failure met.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "platform/shared_module.h"

namespace mavik {

namespace {

// The folder of the running executable, links resolved; empty when unknown.
std::string ExecutableFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink writes no terminating zero, so the string is built from the count n.
  if (n <= 0) return {};
  const std::string exe(path, static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace

void* LoadModuleFunction(const std::string& file_name, const char* function, std::string* error) {
  const std::string folder = ExecutableFolder();
  if (folder.empty()) {
    if (error != nullptr) *error = "the program's own folder cannot be told";
    return nullptr;
  }
  std::string first_failure;
  for (const std::string& dir : {folder, folder + "/../lib/mavik/modules"}) {
    const std::string path = dir + "/" + file_name;
    // An absent file is no failure to record: the "not found" text below is for when neither
    // folder has it.
    if (access(path.c_str(), F_OK) != 0) continue;
    // Kept open to the end: the function is called until the program exits.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      if (first_failure.empty()) first_failure = dlerror();
      continue;
    }
    void* address = dlsym(module, function);
    if (address != nullptr) return address;
    // A module without the function does not end the search: the second folder may hold one that
    // has it.
    if (first_failure.empty()) first_failure = path + " has no " + function;
  }
  if (error != nullptr) {
    *error = first_failure.empty() ? file_name + " not found beside the program nor in " + folder +
                                         "/../lib/mavik/modules"
                                   : first_failure;
  }
  return nullptr;
}

}  // namespace mavik
