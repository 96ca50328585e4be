/*
 * Keeps the stored bytes and the three counters in step: a byte goes to the current position
 * first, then all three counters move by the same count.
 */
#include "code_buffer.h"

#include <algorithm>

#include "records.h"
#include "wrapping_sum.h"

void StoreCodeByte(RunState& state, int32_t index, int32_t value)
{
    if (index < 0 || index >= CodeBufferEntries) {
        AddCapacityError(state, state.LineIndex, CodeBufferOverflow);
        return;
    }
    state.CodeBuffer[index] = static_cast<uint8_t>(value & 0xFF);
}

void AdvanceCounters(RunState& state, int64_t count)
{
    state.CodeIndex = WrappingSum(state.CodeIndex, count);
    state.LocationCounter = WrappingSum(state.LocationCounter, count);
    state.EmittedSize = WrappingSum(state.EmittedSize, count);
}

void EmitByte(RunState& state, int32_t value)
{
    // A refused store does not stop the counters, so addresses go on past a full buffer.
    StoreCodeByte(state, state.CodeIndex, value);
    AdvanceCounters(state, 1);
}

int32_t SumCodeBytes(const RunState& state, int64_t first, int64_t last)
{
    int64_t from = first < 0 ? 0 : first;
    // The bytes never written are 0 and add nothing.
    const std::vector<uint8_t>& written = state.CodeBuffer.Written();
    // With nothing written this is at most -1, and the loop does not run.
    int64_t to = std::min<int64_t>(last, static_cast<int64_t>(written.size()) - 1);
    int32_t sum = 0;
    for (int64_t i = from; i <= to; ++i)
        sum += written[static_cast<size_t>(i)];
    return sum;
}
