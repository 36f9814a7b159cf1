#pragma once
#include <winsock2.h>

#include <cstdint>

#include "connections/Connection.h"

// One blocking TCP connection to the console's IPv4 address. The transfer job sets host
// (OEM text it owns) and port before Send.
class CTcpConnection : public CConnection {
public:
    CTcpConnection();

    void Open() override;
    void Write(const void* data, int length) override;
    void Close() override;

    SOCKET socketHandle;
    const char* host;
    uint16_t port;
};

extern const wchar_t* const kConnectFailed;
extern const wchar_t* const kSendFailed;
