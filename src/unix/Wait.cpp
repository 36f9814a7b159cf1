/*
 * Keeps waiting on a descriptor interruptible by splitting it into short polls. WriteAll writes
 * until the descriptor refuses, then goes through WaitFor to PollBriefly, where Interrupted is
 * checked.
 */
#include "unix/Wait.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "unix/Failure.h"
#include "unix/Interrupt.h"

short PollBriefly(int fd, short events)
{
    if (Interrupted())
        throw Stopped{};
    pollfd entry{fd, events, 0};
    int ready = poll(&entry, 1, 200);
    // EINTR counts as no event, so the caller's next round sees the interrupt.
    if (ready < 0 && errno != EINTR)
        throw LinkLost{SystemError(errno)};
    return ready > 0 ? entry.revents : 0;
}

short WaitFor(int fd, short events, int seconds, const char* what)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (short ready = PollBriefly(fd, events))
            return ready;
        // Checked after the poll, so the descriptor is tried at least once even with zero seconds.
        if (std::chrono::steady_clock::now() >= deadline)
            throw LinkLost{std::string(what) + " for " + std::to_string(seconds) + " s"};
    }
}

void PauseBriefly()
{
    if (Interrupted())
        throw Stopped{};
    usleep(20 * 1000);
}

void WriteAll(int fd, const unsigned char* data, size_t length, size_t most, int stallSeconds, const char* stalled)
{
    while (length > 0) {
        ssize_t written = write(fd, data, length < most ? length : most);
        if (written < 0) {
            // Each refusal starts a new limit, which covers one stall and not the whole write.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                WaitFor(fd, POLLOUT, stallSeconds, stalled);
            else if (errno != EINTR)
                throw LinkLost{SystemError(errno)};
            continue;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
}
