#pragma once
#include <cstdint>

// A ZIP archive (its first local header) goes as it is: the loader unpacks it itself.
bool IsZipArchive(const unsigned char* data, uint32_t size);

// Room for the stream: 1.02 times the file, truncated. A stream that outgrows it is not
// worth sending.
uint32_t CompressionCapacity(uint32_t size);

// compress2 at level 6 into dest, which holds CompressionCapacity(size) bytes. True, with
// the stream's length, when it succeeded and the stream is no longer than the file.
bool CompressWithin(unsigned char* dest, const unsigned char* data, uint32_t size, uint32_t* streamLength);
