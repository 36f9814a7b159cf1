/*
 * Writes the headers into buffers the caller has sized; both Hbc forms share the layout of their
 * first eight bytes, so their lengths start at offset 8.
 */
#include "wire/Headers.h"

#include "wire/ByteOrder.h"

namespace {

void FillHbcStart(unsigned char* header, unsigned char version, int argCount)
{
    header[0] = 'H';
    header[1] = 'A';
    header[2] = 'X';
    header[3] = 'X';
    header[4] = 0x00;
    header[5] = version;
    // High byte first: 300 arguments give 0x01, 0x2C. Only the low 16 bits are kept.
    header[6] = static_cast<unsigned char>((argCount >> 8) & 0xFF);
    header[7] = static_cast<unsigned char>(argCount & 0xFF);
}

} // namespace

void FillSvpeHeader(unsigned char* header, uint32_t fileSize)
{
    StoreBigEndian32(header, fileSize);
}

void FillHbcHeader(unsigned char* header, int argCount, uint32_t fileSize)
{
    FillHbcStart(header, 0x04, argCount);
    StoreBigEndian32(header + 8, fileSize);
}

void FillHbcCompHeader(unsigned char* header, int argCount, uint32_t fileSize, bool compressed,
                       uint32_t streamLength)
{
    FillHbcStart(header, 0x05, argCount);
    // For a 1000-byte file with a 600-byte stream the two fields are 600 and 1000; uncompressed,
    // 1000 and 0.
    StoreBigEndian32(header + 8, compressed ? streamLength : fileSize);
    StoreBigEndian32(header + 12, compressed ? fileSize : 0);
}
