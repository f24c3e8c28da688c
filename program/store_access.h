#ifndef MAVIK_PROGRAM_STORE_ACCESS_H_
#define MAVIK_PROGRAM_STORE_ACCESS_H_

#include <cstdint>

#include "program/program.h"
#include "store/block_list.h"
#include "store/store.h"
#include "support/short_string.h"

namespace mavik {

// The store, the block lists and the clock's stamp as the program reaches
// them: lookups expand "now" with the program's own stamp, additions that
// find memory short and a clock out of range end the program.

/// Append, or the out-of-memory fatal stop (exit code 67).
void AppendOrFail(Program& program, BlockList& list, const void* source, std::int32_t n);

/// One more wait record's run counter (0) at the end of counters, as the
/// waiter gives every record one before its first pass; false when the heap
/// has no room for it.
bool AppendRunCounter(Heap& heap, BlockList& counters);
/// Delete and Clear of the block list; a heap that refuses a block back is
/// the runtime error stop 204 (an invalid pointer operation).
void Delete(Program& program, BlockList& list, std::int32_t k);
void Clear(Program& program, BlockList& list);
/// Appends one text as a node of the program's store, or the memory stop.
void AppendStoreText(Program& program, const ShortString& text);
/// Number of entries of the upper-cased key in the program's store.
std::int32_t CountKey(Program& program, ShortString key);
/// Value n (from 1) of the key with its %references% expanded; "now" in
/// lower case is the date-time stamp.
ShortString GetValue(Program& program, ShortString key, std::int32_t n);
/// The text of a value node of the program's store (FindValueNode) with its
/// %references% expanded, as GetValue gives it for that entry.
ShortString ExpandValueNode(Program& program, const BlockNode* value);
/// The value of the last "logfile" entry as the store stands now; empty (that
/// is standard output) when there is none.
ShortString LastListedLogFile(Program& program);

/// The clock text, " 5-JAN-2027, 03:04:05.06"; a month outside 1-12 is the
/// range error stop.
ShortString NowStamp(Program& program);

}  // namespace mavik

#endif  // MAVIK_PROGRAM_STORE_ACCESS_H_
