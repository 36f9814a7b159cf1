#include "transfer/ProtocolTable.h"

namespace {

constexpr ProtocolRow Row(const wchar_t* label, unsigned index)
{
    return {kProtocolKinds[index], label};
}

} // namespace

const ProtocolRow kProtocols[kProtocolCount] = {
    Row(L"Svpe (TCP)", 0),
    Row(L"HBC (TCP, - 1.0.4)", 1),
    Row(L"HBC (TCP, 1.0.5+)", 2),
    Row(L"HBC (Gecko, - 1.0.4)", 3),
    Row(L"HBC (Gecko, 1.0.5+)", 4),
};

const ProtocolRow* FindProtocol(DWORD index)
{
    // The unsigned compare also rejects 0xFFFFFFFF.
    return index < kProtocolCount ? &kProtocols[index] : nullptr;
}
