#include "transfer/TransferJob.h"

#include <new>

#include "connections/ComConnection.h"
#include "connections/TcpConnection.h"
#include "transfer/FailureMessage.h"
#include "transfer/PortText.h"
#include "transfer/ProtocolSenders.h"
#include "transfer/Settings.h"
#include "transfer/ShowError.h"

const wchar_t* const kProtocolLabels[kProtocolCount] = {
    L"Svpe (TCP)", L"HBC (TCP, - 1.0.4)", L"HBC (TCP, 1.0.5+)", L"HBC (Gecko, - 1.0.4)", L"HBC (Gecko, 1.0.5+)",
};

const wchar_t* const kNoProtocolChosen = L"No protocol is chosen. Choose one in the Protocol list and send again.";
const wchar_t* const kTransferMemoryFailed = L"Not enough memory to start the transfer.";

namespace {

bool IsGeckoProtocol(DWORD protocol)
{
    return protocol == 3 || protocol == 4;
}

// new that raises a failure message instead of std::bad_alloc.
template <typename T>
T* Create()
{
    T* object = new (std::nothrow) T();
    if (object == nullptr)
        throw kTransferMemoryFailed;
    return object;
}

CSender* CreateSender(DWORD protocol)
{
    switch (protocol) {
    case 0:
        return Create<CSvpeSender>();
    case 1:
    case 3:
        return Create<CHbcSender>();
    default:
        return Create<CHbcCompSender>();
    }
}

CConnection* CreateConnection(DWORD protocol)
{
    if (IsGeckoProtocol(protocol))
        return Create<CComConnection>();
    return Create<CTcpConnection>();
}

char* CreateHostText(const wchar_t* ip)
{
    int n = WideCharToMultiByte(CP_OEMCP, 0, ip, -1, nullptr, 0, nullptr, nullptr);
    char* host = new (std::nothrow) char[n + 1]();
    if (host == nullptr)
        throw kTransferMemoryFailed;
    WideCharToMultiByte(CP_OEMCP, 0, ip, -1, host, n, nullptr, nullptr);
    return host;
}

} // namespace

bool RunTransfer()
{
    DWORD protocol = Settings.protocol;
    if (protocol >= kProtocolCount) {
        ShowError(kNoProtocolChosen);
        return false;
    }

    CSender* sender = nullptr;
    CConnection* connection = nullptr;
    char* host = nullptr;
    bool result = true;
    try {
        sender = CreateSender(protocol);
        connection = CreateConnection(protocol);
        sender->connection = connection;
        sender->OpenFile();
        if (!IsGeckoProtocol(protocol)) {
            host = CreateHostText(Settings.ip);
            auto tcp = static_cast<CTcpConnection*>(connection);
            tcp->host = host;
            tcp->port = PortFromText(Settings.port);
        }
        sender->BuildArgs();
        sender->Send();
    } catch (FailureMessage message) {
        // Shown while the file is still held, as the user sees it fail.
        ShowError(message);
        result = false;
    }
    delete sender;
    delete connection;
    delete[] host;
    return result;
}
