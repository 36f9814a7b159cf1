#pragma once
#include "transfer/Sender.h"

// Svpe: a 4-byte size header and the file; no arguments.
class CSvpeSender : public CSender {
public:
    void SendHeader() override;
    void SendArgs() override;
};

// HBC up to 1.0.4: a 12-byte header, the file, the argument block.
class CHbcSender : public CSender {
public:
    void SendHeader() override;
};

// HBC 1.0.5 and later: a 16-byte header, the zlib stream or the file, the argument block.
class CHbcCompSender : public CSender {
public:
    CHbcCompSender();
    ~CHbcCompSender() override;

    void SendHeader() override;
    void SendPayload() override;
    bool Compress();

    bool compressed;
    DWORD compressedSize;
    BYTE* compressedData;
};
