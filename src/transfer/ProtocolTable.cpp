/*
 * Ties each protocol index to its label, sender and connection.
 */
#include "transfer/ProtocolTable.h"

// The row's position is the index that settings store, so reordering rows changes what a saved
// choice means.
const ProtocolRow kProtocols[kProtocolCount] = {
    {L"Svpe (TCP)", SenderKind::Svpe, ConnectionKind::Tcp},
    {L"HBC (TCP, - 1.0.4)", SenderKind::Hbc, ConnectionKind::Tcp},
    {L"HBC (TCP, 1.0.5+)", SenderKind::HbcCompressed, ConnectionKind::Tcp},
    {L"HBC (Gecko, - 1.0.4)", SenderKind::Hbc, ConnectionKind::UsbGecko},
    {L"HBC (Gecko, 1.0.5+)", SenderKind::HbcCompressed, ConnectionKind::UsbGecko},
};

const ProtocolRow* FindProtocol(DWORD index)
{
    // The unsigned compare also rejects 0xFFFFFFFF.
    return index < kProtocolCount ? &kProtocols[index] : nullptr;
}
