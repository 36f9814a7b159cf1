#include "transfer/ProtocolSenders.h"

#include <zlib.h>

#include <new>

CHbcCompSender::CHbcCompSender() : compressed(false), compressedSize(0), compressedData(nullptr) {}

CHbcCompSender::~CHbcCompSender()
{
    delete[] compressedData;
}

void CHbcCompSender::SendHeader()
{
    BYTE header[16];
    FillHbcHeaderStart(header, 0x05, argCount);

    const BYTE* data = GetFileData();
    DWORD size = GetFileSize();
    bool isZip = size >= 4 && data[0] == 0x50 && data[1] == 0x4B && data[2] == 0x03 && data[3] == 0x04;
    compressed = isZip ? false : Compress();

    StoreBigEndian32(header + 8, compressed ? compressedSize : size);
    StoreBigEndian32(header + 12, compressed ? size : 0);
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
    // Room for 1.02 times the file. Only a stream no longer than the file is sent; one that
    // outgrows the room makes compress2 fail, and the file goes plain all the same.
    auto capacity = static_cast<DWORD>(static_cast<double>(size) * 1.02);
    compressedSize = capacity;
    compressedData = new (std::nothrow) BYTE[capacity == 0 ? 1 : capacity];

    uLongf streamLength = capacity;
    if (compressedData != nullptr &&
        compress2(compressedData, &streamLength, GetFileData(), size, 6) == Z_OK && streamLength <= size) {
        compressedSize = static_cast<DWORD>(streamLength);
        return true;
    }
    compressedSize = 0;
    delete[] compressedData;
    compressedData = nullptr;
    return false;
}
