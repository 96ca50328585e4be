#include "code_buffer.h"

#include "records.h"

void StoreCodeByte(RunState& state, int32_t index, int32_t value)
{
    if (index < 0 || index >= CodeBufferEntries) {
        AddCapacityError(state, state.LineIndex, CodeBufferOverflow);
        return;
    }
    state.CodeBuffer[index] = static_cast<uint8_t>(value & 0xFF);
}

namespace {

int32_t WrappingSum(int32_t value, int64_t count)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(count));
}

}  // namespace

void AdvanceCounters(RunState& state, int64_t count)
{
    state.CodeIndex = WrappingSum(state.CodeIndex, count);
    state.LocationCounter = WrappingSum(state.LocationCounter, count);
    state.EmittedSize = WrappingSum(state.EmittedSize, count);
}

void EmitByte(RunState& state, int32_t value)
{
    StoreCodeByte(state, state.CodeIndex, value);
    AdvanceCounters(state, 1);
}
