#include "unix/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "unix/Failure.h"

namespace {

// The headers carry 32-bit sizes, and the Windows program sends below 2 GiB; so does this.
constexpr off_t kLargestFile = 0x7FFFFFFF;

class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) : fd(fd) {}
    ~CFileDescriptor()
    {
        if (fd >= 0)
            close(fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int fd;
};

} // namespace

FileContent ReadSendFile(const std::string& path)
{
    // Not blocking, so that a FIFO is refused instead of waited on.
    CFileDescriptor file(open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK));
    if (file.fd < 0)
        throw Failure{"cannot open " + path + ": " + SystemError(errno)};
    struct stat status {};
    if (fstat(file.fd, &status) != 0)
        throw Failure{"cannot read " + path + ": " + SystemError(errno)};
    if (S_ISDIR(status.st_mode))
        throw Failure{path + " is a folder, not a file"};
    if (!S_ISREG(status.st_mode))
        throw Failure{path + " is not a regular file (a device, FIFO or socket cannot be sent)"};
    if (status.st_size > kLargestFile)
        throw Failure{path + " is too large: files of 2 GB or more cannot be sent"};

    FileContent data;
    data.size = static_cast<size_t>(status.st_size);
    data.bytes.reset(new unsigned char[data.size == 0 ? 1 : data.size]);
    size_t got = 0;
    while (got < data.size) {
        ssize_t n = read(file.fd, data.bytes.get() + got, data.size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Failure{"cannot read " + path + ": " + SystemError(errno)};
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    unsigned char extra;
    if (got != data.size || read(file.fd, &extra, 1) != 0)
        throw Failure{path + " changed while it was read; nothing was sent"};
    return data;
}
