/*
 * Writes the 12-byte header: an 8-byte start that the compressing sender also uses, then the file
 * size.
 */
#include "transfer/ProtocolSenders.h"

void FillHbcHeaderStart(BYTE* header, BYTE version, int argCount)
{
    header[0] = 'H';
    header[1] = 'A';
    header[2] = 'X';
    header[3] = 'X';
    header[4] = 0x00;
    header[5] = version;
    // High byte first: 300 arguments give 0x01, 0x2C.
    header[6] = static_cast<BYTE>((argCount >> 8) & 0xFF);
    header[7] = static_cast<BYTE>(argCount & 0xFF);
}

void CHbcSender::SendHeader()
{
    BYTE header[12];
    FillHbcHeaderStart(header, 0x04, argCount);
    StoreBigEndian32(header + 8, GetFileSize());
    connection->Write(header, sizeof header);
}
