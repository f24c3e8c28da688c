#ifndef MAVIK_MAVIK_CONFIG_FLEET_CHECK_H_
#define MAVIK_MAVIK_CONFIG_FLEET_CHECK_H_

#include <string>

#include "mavik_config/check.h"
#include "mavik_config/waiter_reading.h"
#include "program/program.h"

namespace mavik {

/// check's look at the fleet keys: an address the waiter cannot use, a
/// policy that is neither skip nor run, a certificate file that cannot be
/// read and a build without etcd's client are errors; an etcd that does not
/// answer from here now is a warning.
void CheckFleet(Program& program, const ReadingRecord& record, CheckReport& report);

/// mavik-config fleet: the recent windows of each record, from etcd, and
/// which member ran them (at most count each, the newest last). Gives the
/// exit code: 0, or 2 with the reason on standard error.
int ShowFleet(const std::string& program_path, int count);

}  // namespace mavik

#endif  // MAVIK_MAVIK_CONFIG_FLEET_CHECK_H_
