#include "transfer/ProtocolSenders.h"

#include "wire/Headers.h"

void CHbcSender::SendHeader()
{
    BYTE header[kHbcHeaderLength];
    FillHbcHeader(header, argCount, GetFileSize());
    connection->Write(header, sizeof header);
}
