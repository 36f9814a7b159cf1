#pragma once
#include <cstdint>

// Reverses the four bytes: headers carry their numbers big-endian.
uint32_t ToBigEndian32(uint32_t value);
