#include "unix/SerialLink.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "unix/Failure.h"
#include "unix/Wait.h"
#include "wire/GeckoChunks.h"

namespace {

// At 115200 baud a chunk takes about 0.35 s; a line that takes nothing for this long is
// gone.
constexpr int kStallSeconds = 30;

class CSerialLink : public CLink {
public:
    explicit CSerialLink(int fd) : fd_(fd) {}
    ~CSerialLink() override { close(fd_); }
    CSerialLink(const CSerialLink&) = delete;
    CSerialLink& operator=(const CSerialLink&) = delete;

    size_t PieceSize() const override { return kGeckoChunk; }

    void Write(const unsigned char* data, size_t length) override
    {
        WriteAll(fd_, data, length, kGeckoChunk, kStallSeconds, "the USB Gecko took no data");
    }

    size_t Pending() const override
    {
        int left = 0;
        return ioctl(fd_, TIOCOUTQ, &left) == 0 && left > 0 ? static_cast<size_t>(left) : 0;
    }

    void Finish(const std::function<void(size_t)>& waiting) override
    {
        // The bytes have left only once the driver's buffer is empty.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStallSeconds);
        for (int last = -1;;) {
            int left = 0;
            if (ioctl(fd_, TIOCOUTQ, &left) != 0)
                throw LinkLost{SystemError(errno)};
            if (left <= 0)
                break;
            if (left != last)
                deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStallSeconds);
            last = left;
            waiting(static_cast<size_t>(left));
            if (std::chrono::steady_clock::now() >= deadline)
                throw LinkLost{"the USB Gecko sent nothing for " + std::to_string(kStallSeconds) + " s"};
            PauseBriefly();
        }
        if (tcdrain(fd_) != 0 && errno != EINTR)
            throw LinkLost{SystemError(errno)};
    }

    void Abort() override { tcflush(fd_, TCOFLUSH); }

private:
    int fd_;
};

} // namespace

std::unique_ptr<CLink> OpenSerial(const std::string& device)
{
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        int err = errno;
        std::string line = "cannot open " + device + ": " + SystemError(err);
        if (err == EACCES)
            line += " (serial devices are usually open to the group dialout, or uucp)";
        throw Failure{line};
    }
    std::unique_ptr<CLink> link(new CSerialLink(fd));
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    termios line{};
    if (!isatty(fd) || tcgetattr(fd, &line) != 0)
        throw Failure{device + " is not a serial device"};
    // No other program writes into the send while it runs.
    if (ioctl(fd, TIOCEXCL) != 0)
        throw Failure{"cannot have " + device + " to this program alone: " + SystemError(errno)};
    cfmakeraw(&line);
    line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    cfsetispeed(&line, B115200);
    cfsetospeed(&line, B115200);
    if (tcsetattr(fd, TCSANOW, &line) != 0)
        throw Failure{"cannot set " + device + " to 115200 baud, 8N1: " + SystemError(errno)};
    tcflush(fd, TCIOFLUSH);
    return link;
}
