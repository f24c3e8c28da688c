#ifndef MAVIK_PLATFORM_MEMBER_NAME_H_
#define MAVIK_PLATFORM_MEMBER_NAME_H_

#include <string>

namespace mavik {

/// This process as a fleet names its members: the machine's host name, a
/// space and the process id ("node-2 4242"). Unique among the processes
/// that share an etcd cluster, as long as their host names differ.
std::string MemberName();

}  // namespace mavik

#endif  // MAVIK_PLATFORM_MEMBER_NAME_H_
