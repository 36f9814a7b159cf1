#pragma once
#include <cstddef>

// Each write to the USB Gecko carries at most 3968 bytes (0xF80), not 4096.
constexpr size_t kGeckoChunk = 3968;

inline size_t NextGeckoChunk(size_t remaining)
{
    return remaining < kGeckoChunk ? remaining : kGeckoChunk;
}
