/*
 * Gives a reader's failure one of two outcomes: during a reload it is noted in program.reload and
 * told by a return value, at start-up it ends the program. The append helpers try the store first
 * and choose between the two only when that fails.
 */
#include "config/quiet_read.h"

#include "platform/error_text.h"
#include "program/exit_path.h"
#include "store/block_list.h"
#include "store/store.h"

namespace mavik {

namespace {

const char* const kOutOfMemory = "out of memory";

}  // namespace

bool QuietReadFails(Program& program, const ShortString& file, const ShortString& why) {
  ReloadState& reload = program.reload;
  if (!reload.reading) return false;
  // A later failure still gives true, but the file and reason of the first stay in place.
  if (!reload.failed) {
    reload.failed = true;
    reload.failed_file = file;
    reload.failure = why;
  }
  return true;
}

ShortString ReadErrorReason(std::string_view what, int error) {
  return ShortString(what) + ": " + ShortString(ErrorText(error));
}

bool AppendReadText(Program& program, const ShortString& file, const ShortString& text) {
  if (AppendStoreText(*program.platform.heap, program.store, text)) return true;
  if (QuietReadFails(program, file, kOutOfMemory)) return false;
  FatalMemoryOrIoError(program);
}

bool AppendReadBytes(Program& program, const ShortString& file, const void* source,
                     std::int32_t n) {
  if (Append(*program.platform.heap, program.store, source, n)) return true;
  if (QuietReadFails(program, file, kOutOfMemory)) return false;
  FatalMemoryOrIoError(program);
}

}  // namespace mavik
