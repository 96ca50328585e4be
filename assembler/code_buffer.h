// Storing the assembled bytes in CodeBuffer and moving the counters past them. Sits above
// the records because a byte outside the buffer records a capacity error.
#pragma once

#include <cstdint>

#include "run_state.h"

// Stores the low 8 bits of value at CodeBuffer[index]; an index outside the
// buffer records the capacity error instead. Counters are not touched.
void StoreCodeByte(RunState& state, int32_t index, int32_t value);

// Adds count to CodeIndex, LocationCounter and EmittedSize. Like every sum of the run they
// wrap round modulo 2^32 instead of overflowing: a source can reserve gigabytes in all.
void AdvanceCounters(RunState& state, int64_t count);

// Stores a byte at CodeIndex and advances CodeIndex, LocationCounter and EmittedSize.
void EmitByte(RunState& state, int32_t value);

// The sum of the bytes at CodeBuffer[first..last]; positions outside the buffer add nothing.
// The whole buffer sums to at most 65792 * 255, so the sum never wraps; its users keep its
// low 16 bits.
int32_t SumCodeBytes(const RunState& state, int64_t first, int64_t last);
