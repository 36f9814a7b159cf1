#include "transfer/ProtocolSenders.h"

#include "wire/Headers.h"

void CSvpeSender::SendHeader()
{
    BYTE header[kSvpeHeaderLength];
    FillSvpeHeader(header, GetFileSize());
    connection->Write(header, sizeof header);
}

void CSvpeSender::SendArgs()
{
    // The Svpe loader takes no arguments.
}
