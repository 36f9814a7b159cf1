#pragma once
#include <windows.h>

#include "wire/Protocols.h"

// What a protocol index means to this program: the label the dialog lists beside what the
// index sends. The transfer job creates the sender and the connection, start-up and the
// dialog ask whether an address is needed. Adding a protocol is adding a row.
struct ProtocolRow : ProtocolKind {
    const wchar_t* label;
};

extern const ProtocolRow kProtocols[kProtocolCount];

// The row of an index; null for one outside the table, as a list with no selection gives.
const ProtocolRow* FindProtocol(DWORD index);
