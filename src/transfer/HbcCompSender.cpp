#include "transfer/ProtocolSenders.h"

#include <new>

#include "wire/Compression.h"
#include "wire/Headers.h"

CHbcCompSender::CHbcCompSender() : compressed(false), compressedSize(0), compressedData(nullptr) {}

CHbcCompSender::~CHbcCompSender()
{
    delete[] compressedData;
}

void CHbcCompSender::SendHeader()
{
    const BYTE* data = GetFileData();
    DWORD size = GetFileSize();
    compressed = IsZipArchive(data, size) ? false : Compress();

    BYTE header[kHbcCompHeaderLength];
    FillHbcCompHeader(header, argCount, size, compressed, compressedSize);
    connection->Write(header, sizeof header);
}

void CHbcCompSender::SendPayload()
{
    if (compressed)
        connection->Write(compressedData, static_cast<int>(compressedSize));
    else
        CSender::SendPayload();
}

bool CHbcCompSender::Compress()
{
    DWORD size = GetFileSize();
    // Only a stream no longer than the file is sent; one that outgrows the room makes
    // compress2 fail, and the file goes plain all the same.
    DWORD capacity = CompressionCapacity(size);
    compressedSize = capacity;
    compressedData = new (std::nothrow) BYTE[capacity == 0 ? 1 : capacity];

    uint32_t streamLength = 0;
    if (compressedData != nullptr && CompressWithin(compressedData, GetFileData(), size, &streamLength)) {
        compressedSize = streamLength;
        return true;
    }
    compressedSize = 0;
    delete[] compressedData;
    compressedData = nullptr;
    return false;
}
