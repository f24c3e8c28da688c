#ifndef MAVIK_TESTS_SCOPED_WORKING_DIRECTORY_H_
#define MAVIK_TESTS_SCOPED_WORKING_DIRECTORY_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace mavik {

/// Runs a test with path as its working directory, and goes back after it.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& path) {
    char* old = getcwd(nullptr, 0);
    old_ = old;
    std::free(old);
    EXPECT_EQ(chdir(path.c_str()), 0);
  }
  ~ScopedWorkingDirectory() { EXPECT_EQ(chdir(old_.c_str()), 0); }

 private:
  std::string old_;
};

}  // namespace mavik

#endif  // MAVIK_TESTS_SCOPED_WORKING_DIRECTORY_H_
