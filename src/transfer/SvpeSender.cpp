#include "transfer/ProtocolSenders.h"

void CSvpeSender::SendHeader()
{
    BYTE header[4];
    StoreBigEndian32(header, GetFileSize());
    connection->Write(header, sizeof header);
}

void CSvpeSender::SendArgs()
{
    // The Svpe loader takes no arguments.
}
