#pragma once
#include <cstddef>
#include <functional>

// A send-only byte pipe to the console: TCP or the USB Gecko's tty. Write and Finish
// throw LinkLost or Stopped.
class CLink {
public:
    virtual ~CLink() = default;
    // The most bytes one Write should carry.
    virtual size_t PieceSize() const = 0;
    // Hands over all length bytes.
    virtual void Write(const unsigned char* data, size_t length) = 0;
    // Bytes handed over that have not left yet: not acknowledged by the console's TCP, or
    // still in the serial line's buffer.
    virtual size_t Pending() const = 0;
    // Returns once every byte has left; only then is the file sent. Calls waiting with
    // Pending() while it waits.
    virtual void Finish(const std::function<void(size_t)>& waiting) = 0;
    // For a send cut short: the console sees the link cut (a reset), never a clean end
    // after part of the file; the tty drops what it has not sent.
    virtual void Abort() = 0;
};
