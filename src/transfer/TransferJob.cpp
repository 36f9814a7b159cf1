#include "transfer/TransferJob.h"

#include <memory>
#include <new>

#include "common/FailureMessage.h"
#include "common/Settings.h"
#include "common/ShowError.h"
#include "connections/ComConnection.h"
#include "connections/TcpConnection.h"
#include "transfer/PortText.h"
#include "transfer/ProtocolSenders.h"
#include "transfer/ProtocolTable.h"

const wchar_t* const kNoProtocolChosen = L"No protocol is chosen. Choose one in the Protocol list and send again.";
namespace {

const wchar_t* const kTransferMemoryFailed = L"Not enough memory to start the transfer.";

// new that raises a failure message instead of std::bad_alloc.
template <typename T>
T* Create()
{
    T* object = new (std::nothrow) T();
    if (object == nullptr)
        throw kTransferMemoryFailed;
    return object;
}

CSender* CreateSender(SenderKind kind)
{
    switch (kind) {
    case SenderKind::Svpe:
        return Create<CSvpeSender>();
    case SenderKind::Hbc:
        return Create<CHbcSender>();
    case SenderKind::HbcCompressed:
        return Create<CHbcCompSender>();
    }
    throw kTransferMemoryFailed; // not reached: every kind has its case

}

CConnection* CreateConnection(ConnectionKind kind)
{
    if (kind == ConnectionKind::UsbGecko)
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
    const ProtocolRow* protocol = FindProtocol(Settings.protocol);
    if (protocol == nullptr) {
        ShowError(kNoProtocolChosen);
        return false;
    }

    // Released in the reverse order of these lines: the sender (and with it the file),
    // then the connection, then the host text.
    std::unique_ptr<char[]> host;
    std::unique_ptr<CConnection> connection;
    std::unique_ptr<CSender> sender;
    try {
        sender.reset(CreateSender(protocol->sender));
        connection.reset(CreateConnection(protocol->connection));
        sender->connection = connection.get();
        sender->OpenFile();
        if (protocol->NeedsAddress()) {
            host.reset(CreateHostText(Settings.ip));
            auto tcp = static_cast<CTcpConnection*>(connection.get());
            tcp->host = host.get();
            tcp->port = PortFromText(Settings.port);
        }
        sender->BuildArgs();
        sender->Send();
    } catch (FailureMessage message) {
        // Shown while the file is still held, as the user sees it fail.
        ShowError(message);
        return false;
    }
    return true;
}
