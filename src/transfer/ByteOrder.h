#pragma once
#include <cstdint>

// Reverses the four bytes: headers carry their numbers big-endian.
uint32_t ToBigEndian32(uint32_t value);

// Stores value at out in the wire's byte order.
void StoreBigEndian32(unsigned char* out, uint32_t value);
