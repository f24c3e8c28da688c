/*
 * Runs the store and block-list functions on one Program's heap, store and clock, turning a false
 * result into a stop. Lookups hand down a ProgramNow, so expanding "now" comes back to NowStamp
 * and can stop the program in mid-lookup. AppendRunCounter has no Program and leaves a failure to
 * its caller.
 */
#include "program/store_access.h"

#include "program/exit_path.h"
#include "support/configuration_keys.h"
#include "support/stamp.h"

namespace mavik {

namespace {

class ProgramNow final : public NowSource {
 public:
  explicit ProgramNow(Program& program) : program_(program) {}
  ShortString Now() override { return NowStamp(program_); }

 private:
  Program& program_;
};

}  // namespace

void AppendOrFail(Program& program, BlockList& list, const void* source, std::int32_t n) {
  if (!Append(*program.platform.heap, list, source, n)) FatalMemoryOrIoError(program);
}

void Delete(Program& program, BlockList& list, std::int32_t k) {
  // The Heap argument picks the block list's own Delete, so this is no recursion.
  if (!Delete(*program.platform.heap, list, k)) RuntimeErrorStop(program, 204, "heap release");
}

void Clear(Program& program, BlockList& list) {
  if (!Clear(*program.platform.heap, list)) RuntimeErrorStop(program, 204, "heap release");
}

bool AppendRunCounter(Heap& heap, BlockList& counters) {
  const std::int32_t zero = 0;
  return Append(heap, counters, &zero, sizeof zero);
}

void AppendStoreText(Program& program, const ShortString& text) {
  if (!AppendStoreText(*program.platform.heap, program.store, text)) FatalMemoryOrIoError(program);
}

std::int32_t CountKey(Program& program, ShortString key) { return CountKey(program.store, key); }

ShortString GetValue(Program& program, ShortString key, std::int32_t n) {
  ProgramNow now(program);
  return GetValue(program.store, now, key, n);
}

ShortString ExpandValueNode(Program& program, const BlockNode* value) {
  ProgramNow now(program);
  return ExpandValueNode(program.store, now, value);
}

ShortString LastListedLogFile(Program& program) {
  // Values count from 1, so the count is also the last entry's number: with two entries, value 2.
  // Without entries this asks for value 0, which gives the empty name.
  return GetValue(program, kLogFileKey, CountKey(program, kLogFileKey));
}

ShortString NowStamp(Program& program) {
  ShortString stamp;
  if (!ReadStamp(*program.platform.clock, stamp)) RangeErrorStop(program, "NowStamp");
  return stamp;
}

}  // namespace mavik
