#pragma once
#include <cstddef>

// A send-only byte pipe to the console: TCP or the USB Gecko's tty. Write and Finish
// throw LinkLost or Stopped.
class CLink {
public:
    virtual ~CLink() = default;
    // The most bytes one Write should carry.
    virtual size_t PieceSize() const = 0;
    // Hands over all length bytes.
    virtual void Write(const unsigned char* data, size_t length) = 0;
    // Returns once every byte has left: acknowledged by the console's TCP, or out of the
    // serial line's buffer. Only then is the file sent.
    virtual void Finish() = 0;
};
