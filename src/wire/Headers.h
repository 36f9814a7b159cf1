#pragma once
#include <cstdint>

// The headers that announce a payload, byte for byte as the loaders read them.
constexpr int kSvpeHeaderLength = 4;
constexpr int kHbcHeaderLength = 12;
constexpr int kHbcCompHeaderLength = 16;

// The file's size.
void FillSvpeHeader(unsigned char* header, uint32_t fileSize);
// "HAXX", version 0.4, the argument count, the file's size.
void FillHbcHeader(unsigned char* header, int argCount, uint32_t fileSize);
// "HAXX", version 0.5, the argument count, then the payload's length and the length after
// inflation: the stream's and the file's when compressed, the file's and 0 when not.
void FillHbcCompHeader(unsigned char* header, int argCount, uint32_t fileSize, bool compressed,
                       uint32_t streamLength);
