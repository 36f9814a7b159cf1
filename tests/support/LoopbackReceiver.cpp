/*
 * Binds listeners to a port the system picks, and records what one sender delivers on a background
 * thread. The constructor starts Run, which accepts one connection and appends to bytes_ until the
 * link ends. Wait raises stop_ and joins the thread, so the unlocked results are settled once it
 * returns.
 */
#include "LoopbackReceiver.h"

#include <ws2tcpip.h>

#include <stdexcept>

namespace {

uint16_t BindLoopback(SOCKET s, uint32_t host = INADDR_LOOPBACK)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    address.sin_port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind failed");
    int length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

} // namespace

LoopbackReceiver::LoopbackReceiver() : LoopbackReceiver(Options{}) {}

LoopbackReceiver::LoopbackReceiver(Options options) : options_(options)
{
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    port_ = BindLoopback(listener_, options_.address);
    // Listening starts before the thread does, so a sender that connects at once is queued until
    // Run accepts it.
    listen(listener_, 4);
    thread_ = std::thread([this] { Run(); });
}

LoopbackReceiver::~LoopbackReceiver()
{
    Wait();
    closesocket(listener_);
}

const std::vector<uint8_t>& LoopbackReceiver::Wait()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    return bytes_;
}

void LoopbackReceiver::Run()
{
    // Wait up to 30 s for the sender; once told to stop, take only a connection already queued.
    SOCKET peer = INVALID_SOCKET;
    for (int waited = 0; waited < 30000; waited += 20) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener_, &readable);
        // Read once per round: if stop_ is raised during the 20 ms select, the loop goes round
        // again and looks at the queue with a zero timeout before giving up.
        bool stopping = stop_;
        timeval timeout{0, stopping ? 0 : 20000};
        if (select(0, &readable, nullptr, nullptr, &timeout) > 0) {
            peer = accept(listener_, nullptr, nullptr);
            break;
        }
        if (stopping)
            return;
    }
    if (peer == INVALID_SOCKET)
        return;
    ++accepted_;

    std::vector<char> buffer(options_.readSize);
    for (;;) {
        if (bytes_.size() >= options_.resetAfter) {
            linger abort{1, 0}; // a zero linger makes closesocket send a reset
            setsockopt(peer, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&abort), sizeof abort);
            break;
        }
        size_t want = buffer.size();
        // Caps the read so that exactly resetAfter bytes are taken: with 100000 and a readSize of
        // 65536, after 65536 bytes at most 34464 more are asked for.
        if (options_.resetAfter != SIZE_MAX && options_.resetAfter - bytes_.size() < want)
            want = options_.resetAfter - bytes_.size();
        int n = recv(peer, buffer.data(), static_cast<int>(want), 0);
        // Zero means an orderly close; a negative result, such as a reset, also ends the loop but
        // leaves the flag false.
        if (n == 0)
            closedBySender_ = true;
        if (n <= 0)
            break;
        bytes_.insert(bytes_.end(), buffer.begin(), buffer.begin() + n);
        if (options_.delayMs != 0)
            Sleep(options_.delayMs);
    }
    closesocket(peer);
}

RefusingPort::RefusingPort()
{
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    port_ = BindLoopback(socket_);
}

RefusingPort::~RefusingPort()
{
    closesocket(socket_);
}
