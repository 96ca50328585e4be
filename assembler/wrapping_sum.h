// The run's 32-bit sums (the counters, the end address in the image) wrap round modulo
// 2^32 instead of overflowing: a source can reserve gigabytes in all.
#pragma once

#include <cstdint>

// value + count modulo 2^32, as a signed 32-bit value.
constexpr int32_t WrappingSum(int32_t value, int64_t count)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(count));
}
