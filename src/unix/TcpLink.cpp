#include "unix/TcpLink.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/sockios.h>
#endif

#include <cerrno>
#include <chrono>
#include <string>

#include "unix/Failure.h"
#include "unix/Wait.h"

namespace {

// A console that answers nothing is given up after this long; its loader never pauses.
constexpr int kConnectSeconds = 20;
constexpr int kStallSeconds = 30;
constexpr size_t kPiece = 256 * 1024;
constexpr auto kCloseGrace = std::chrono::seconds(2);

// Bytes the peer has not acknowledged yet.
int Unacknowledged(int fd)
{
    int bytes = 0;
#if defined(__APPLE__)
    socklen_t length = sizeof bytes;
    if (getsockopt(fd, SOL_SOCKET, SO_NWRITE, &bytes, &length) != 0)
        return -1;
#else
    if (ioctl(fd, SIOCOUTQ, &bytes) != 0)
        return -1;
#endif
    return bytes;
}

class CTcpLink : public CLink {
public:
    explicit CTcpLink(int fd) : fd_(fd) {}
    ~CTcpLink() override { close(fd_); }
    CTcpLink(const CTcpLink&) = delete;
    CTcpLink& operator=(const CTcpLink&) = delete;

    size_t PieceSize() const override { return kPiece; }

    void Write(const unsigned char* data, size_t length) override
    {
        WriteAll(fd_, data, length, length, kStallSeconds, "the console took no data");
    }

    size_t Pending() const override
    {
        int left = Unacknowledged(fd_);
        return left > 0 ? static_cast<size_t>(left) : 0;
    }

    void Finish(const std::function<void(size_t)>& waiting) override
    {
        // The kernel has taken the bytes, but the file is sent only once the console has
        // them: every byte acknowledged, and the loader, which reads until this side
        // closes, closing its own side in turn. A loader that closed with bytes unread
        // resets the link instead. One that never closes is taken at its acknowledgement
        // after a short grace.
        shutdown(fd_, SHUT_WR);
        auto now = [] { return std::chrono::steady_clock::now(); };
        auto stallDeadline = now() + std::chrono::seconds(kStallSeconds);
        auto graceDeadline = std::chrono::steady_clock::time_point::max();
        int left = Unacknowledged(fd_);
        bool peerClosed = false;
        for (;;) {
            if (left < 0)
                throw LinkLost{SystemError(errno)};
            if (left == 0 && peerClosed)
                return;
            if (left == 0 && graceDeadline == std::chrono::steady_clock::time_point::max())
                graceDeadline = now() + kCloseGrace;
            if (now() >= graceDeadline)
                return;
            if (left > 0 && now() >= stallDeadline)
                throw LinkLost{"the console acknowledged nothing for " + std::to_string(kStallSeconds) + " s"};
            if (peerClosed) {
                PauseBriefly();
            } else if (PollBriefly(fd_, POLLIN) != 0) {
                // The loader sends nothing; a read shows the link's end or its error.
                unsigned char sink[512];
                ssize_t got = recv(fd_, sink, sizeof sink, 0);
                if (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
                    throw LinkLost{SystemError(errno)};
                peerClosed = got == 0;
            }
            int acknowledged = Unacknowledged(fd_);
            if (acknowledged < left)
                stallDeadline = now() + std::chrono::seconds(kStallSeconds);
            left = acknowledged;
            waiting(left > 0 ? static_cast<size_t>(left) : 0);
        }
    }

    void Abort() override
    {
        // Closed with a zero linger, the socket resets the link instead of ending it.
        linger reset{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }

private:
    int fd_;
};

} // namespace

std::unique_ptr<CLink> ConnectTcp(const std::string& host, uint16_t port)
{
    std::string target = host + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (status != 0)
        throw Failure{"cannot find the address of " + host + ": " +
                      (status == EAI_SYSTEM ? SystemError(errno) : gai_strerror(status))};
    sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    freeaddrinfo(found);
    address.sin_port = htons(port);

    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw Failure{"cannot make a socket: " + SystemError(errno)};
    std::unique_ptr<CLink> link(new CTcpLink(fd));
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EINTR)
            throw Failure{"cannot connect to " + target + ": " + SystemError(errno)};
        try {
            WaitFor(fd, POLLOUT, kConnectSeconds, "no answer");
        } catch (const LinkLost& lost) {
            throw Failure{"cannot connect to " + target + ": " + lost.reason};
        }
        int error = 0;
        socklen_t size = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0)
            throw Failure{"cannot connect to " + target + ": " + SystemError(error)};
    }
    return link;
}
