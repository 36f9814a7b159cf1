#include "transfer/ProtocolTable.h"

const ProtocolRow kProtocols[kProtocolCount] = {
    {L"Svpe (TCP)", SenderKind::Svpe, ConnectionKind::Tcp, true, false},
    {L"HBC (TCP, - 1.0.4)", SenderKind::Hbc, ConnectionKind::Tcp, true, true},
    {L"HBC (TCP, 1.0.5+)", SenderKind::HbcCompressed, ConnectionKind::Tcp, true, true},
    {L"HBC (Gecko, - 1.0.4)", SenderKind::Hbc, ConnectionKind::UsbGecko, false, true},
    {L"HBC (Gecko, 1.0.5+)", SenderKind::HbcCompressed, ConnectionKind::UsbGecko, false, true},
};

const ProtocolRow* FindProtocol(DWORD index)
{
    return index < kProtocolCount ? &kProtocols[index] : nullptr;
}
