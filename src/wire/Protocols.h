#pragma once

// What each protocol index sends and through what, decided here once for both programs.
enum class SenderKind { Svpe, Hbc, HbcCompressed };
enum class ConnectionKind { Tcp, UsbGecko };

struct ProtocolKind {
    SenderKind sender;
    ConnectionKind connection;

    // An address and a port: what a TCP connection is given.
    constexpr bool NeedsAddress() const { return connection == ConnectionKind::Tcp; }
    // The Svpe loader takes no arguments.
    constexpr bool CarriesArgs() const { return sender != SenderKind::Svpe; }
};

constexpr unsigned kProtocolCount = 5;

constexpr ProtocolKind kProtocolKinds[kProtocolCount] = {
    {SenderKind::Svpe, ConnectionKind::Tcp},
    {SenderKind::Hbc, ConnectionKind::Tcp},
    {SenderKind::HbcCompressed, ConnectionKind::Tcp},
    {SenderKind::Hbc, ConnectionKind::UsbGecko},
    {SenderKind::HbcCompressed, ConnectionKind::UsbGecko},
};
