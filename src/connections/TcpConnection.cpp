#include "connections/TcpConnection.h"

const wchar_t* const kConnectFailed = L"connect() failed! You sure that's the right ip address?";
const wchar_t* const kSendFailed = L"send() failed, the connection to the Wii was lost";

namespace {

const wchar_t* const kSocketFailed = L"socket() failed, something seriously wrong is going on";
constexpr int kLargestSend = 256 * 1024;

} // namespace

CTcpConnection::CTcpConnection() : socketHandle(INVALID_SOCKET), host(""), port(0) {}

void CTcpConnection::Open()
{
    socketHandle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socketHandle == INVALID_SOCKET)
        throw kSocketFailed;

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // No name lookup: the text goes through inet_addr as it is.
    address.sin_addr.s_addr = inet_addr(host);

    if (connect(socketHandle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        closesocket(socketHandle);
        socketHandle = INVALID_SOCKET;
        throw kConnectFailed;
    }
}

void CTcpConnection::Write(const void* data, int length)
{
    auto position = static_cast<const char*>(data);
    int remaining = length;
    while (remaining > 0) {
        // Wine does not always wake a blocking send of a buffer much larger than the
        // socket's when the console resets the link, and hangs; sends of at most 256 KiB
        // fail as they should (a send of 1 MiB hung once in six).
        int sent = send(socketHandle, position, remaining < kLargestSend ? remaining : kLargestSend, 0);
        // SOCKET_ERROR, or a send that takes nothing and would loop for ever.
        if (sent <= 0)
            throw kSendFailed;
        position += sent;
        remaining -= sent;
    }
}

void CTcpConnection::Close()
{
    if (socketHandle != INVALID_SOCKET) {
        closesocket(socketHandle);
        socketHandle = INVALID_SOCKET;
    }
}
