#pragma once
#include <chrono>
#include <cstddef>

// A progress bar on standard error, drawn only where there is a terminal and the send has lasted
// a second: a send over TCP is usually done by then, one through the USB Gecko takes about
// 90 s per MiB.
class CProgress {
public:
    CProgress(size_t total, bool wanted);
    void Update(size_t done);
    // Takes the bar off the line, before any message and at the end.
    void Clear();

private:
    size_t total_;
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastDrawn_;
};
