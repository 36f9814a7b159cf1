/*
 * Compresses a file with zlib when that makes it no longer, and tells ZIP archives by their first
 * four bytes.
 */
#include "wire/Compression.h"

#include <zlib.h>

bool IsZipArchive(const unsigned char* data, uint32_t size)
{
    return size >= 4 && data[0] == 0x50 && data[1] == 0x4B && data[2] == 0x03 && data[3] == 0x04;
}

uint32_t CompressionCapacity(uint32_t size)
{
    return static_cast<uint32_t>(static_cast<double>(size) * 1.02);
}

bool CompressWithin(unsigned char* dest, const unsigned char* data, uint32_t size, uint32_t* streamLength)
{
    uLongf length = CompressionCapacity(size);
    // length goes in as the room and comes out as the stream's length.
    if (compress2(dest, &length, data, size, 6) != Z_OK || length > size)
        return false;
    *streamLength = static_cast<uint32_t>(length);
    return true;
}
