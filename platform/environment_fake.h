/*
 * Answers lookups from a public map that can be edited directly, leaving the process environment
 * alone.
 */
#ifndef MAVIK_PLATFORM_ENVIRONMENT_FAKE_H_
#define MAVIK_PLATFORM_ENVIRONMENT_FAKE_H_

#include <map>
#include <string>

#include "platform/environment.h"

namespace mavik {

class FakeEnvironment final : public Environment {
 public:
  std::string Get(const std::string& name) override {
    auto it = variables.find(name);
    // Unlike operator[], find adds no entry for a missing name.
    return it == variables.end() ? std::string() : it->second;
  }
  std::map<std::string, std::string> variables{{"COMSPEC", "/bin/sh"}};
};

}  // namespace mavik

#endif  // MAVIK_PLATFORM_ENVIRONMENT_FAKE_H_
