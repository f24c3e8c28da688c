#ifndef MAVIK_SUPPORT_STAMP_H_
#define MAVIK_SUPPORT_STAMP_H_

#include "support/program.h"
#include "support/short_string.h"

namespace mavik {

/// The 24-character clock text, " 5-JAN-2027, 03:04:05.06".
ShortString NowStamp(Program& program);

}  // namespace mavik

#endif  // MAVIK_SUPPORT_STAMP_H_
