/*
 * Stores code bytes within the buffer's bounds and moves the pass's counters along with them.
 */
#include "run_state.h"

#include "records.h"

void StoreCodeByte(RunState& state, int32_t index, int32_t value)
{
    if (index < 0 || index >= CodeBufferEntries) {
        AddCapacityError(state, state.LineIndex, CodeBufferOverflow);
        return;
    }
    state.CodeBuffer[index] = static_cast<uint8_t>(value & 0xFF);
}

void EmitByte(RunState& state, int32_t value)
{
    StoreCodeByte(state, state.CodeIndex, value);
    // The counters advance even when the store was refused, so later addresses still count that
    // byte.
    state.CodeIndex += 1;
    state.LocationCounter += 1;
    state.EmittedSize += 1;
}
