#ifndef MAVIK_CONFIG_QUIET_READ_H_
#define MAVIK_CONFIG_QUIET_READ_H_

#include <cstdint>
#include <string_view>

#include "program/program.h"
#include "support/short_string.h"

namespace mavik {

// A reload reads with the start-up's own readers, quietly: nothing is shown,
// logged or run, and what would end the program at start-up is noted as the
// reason to refuse the reload, after which every reader gives up.

/// True while a reload reads.
inline bool ReadingQuietly(const Program& program) { return program.reload.reading; }
/// True once a quiet read has failed: the readers take nothing more.
inline bool QuietReadFailed(const Program& program) {
  return program.reload.reading && program.reload.failed;
}
/// While a reload reads: notes the first failure and gives true, so that the
/// reader gives up. At start-up gives false: the caller stops as ever.
bool QuietReadFails(Program& program, const ShortString& file, const ShortString& why);
/// A read error's words for the reason: "read error: " and the system's;
/// error is the platform's -errno as it came.
ShortString ReadErrorReason(std::string_view what, int error);

/// The readers' additions to the store: at start-up a short heap is the
/// memory stop, during a reload a failure noted (false).
bool AppendReadText(Program& program, const ShortString& file, const ShortString& text);
bool AppendReadBytes(Program& program, const ShortString& file, const void* source, std::int32_t n);

}  // namespace mavik

#endif  // MAVIK_CONFIG_QUIET_READ_H_
