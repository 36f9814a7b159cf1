#pragma once
#include <cstdint>

// Stores value at out in the wire's byte order: headers carry their numbers big-endian.
void StoreBigEndian32(unsigned char* out, uint32_t value);
