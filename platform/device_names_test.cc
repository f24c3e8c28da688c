/*
 * Runs DeviceNameOf over a table of names that match a device and near misses that do not, such as
 * a doubled colon, a leading space or a path.
 */
#include "platform/device_names.h"

#include <gtest/gtest.h>

namespace mavik {
namespace {

TEST(DeviceNamesTest, ConAndNulInAnyCaseWithOrWithoutTheColon) {
  struct Case {
    const char* name;
    DeviceName device;
  } cases[] = {
      {"con", DeviceName::kConsole}, {"CON", DeviceName::kConsole},  {"Con:", DeviceName::kConsole},
      {"nul", DeviceName::kNull},    {"NUL:", DeviceName::kNull},    {"nUl", DeviceName::kNull},
      {"", DeviceName::kNone},       {":", DeviceName::kNone},       {"con::", DeviceName::kNone},
      {"cons", DeviceName::kNone},   {"con.log", DeviceName::kNone}, {"./con", DeviceName::kNone},
      {"null", DeviceName::kNone},   {" con", DeviceName::kNone},
  };
  // The name is printed because every case fails on this same line.
  for (const Case& c : cases) EXPECT_EQ(DeviceNameOf(c.name), c.device) << c.name;
}

}  // namespace
}  // namespace mavik
