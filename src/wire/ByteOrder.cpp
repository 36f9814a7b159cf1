#include "wire/ByteOrder.h"

#include <cstring>

namespace {

// Reverses the four bytes; on the little-endian hosts the programs run on, that is big-endian.
uint32_t ToBigEndian32(uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

} // namespace

void StoreBigEndian32(unsigned char* out, uint32_t value)
{
    uint32_t wire = ToBigEndian32(value);
    std::memcpy(out, &wire, sizeof wire);
}
