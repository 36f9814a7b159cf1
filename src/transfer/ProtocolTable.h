#pragma once
#include <windows.h>

// What a protocol index means, decided here once: the dialog lists the labels, the
// transfer job creates the sender and the connection, start-up and the dialog ask whether
// an address is needed. Adding a protocol is adding a row.
enum class SenderKind { Svpe, Hbc, HbcCompressed };
enum class ConnectionKind { Tcp, UsbGecko };

struct ProtocolRow {
    const wchar_t* label;
    SenderKind sender;
    ConnectionKind connection;

    // The Wii IP and Port: what a TCP connection is given.
    bool NeedsAddress() const { return connection == ConnectionKind::Tcp; }
    // The Svpe loader takes no arguments.
    bool CarriesArgs() const { return sender != SenderKind::Svpe; }
};

constexpr unsigned kProtocolCount = 5;

extern const ProtocolRow kProtocols[kProtocolCount];

// The row of an index; null for one outside the table, as a list with no selection gives.
const ProtocolRow* FindProtocol(DWORD index);
