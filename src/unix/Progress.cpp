#include "unix/Progress.h"

#include <unistd.h>

#include <cstdio>

namespace {

constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kWidth = 30;

} // namespace

CProgress::CProgress(size_t total, bool wanted)
    : total_(total), enabled_(wanted && isatty(STDERR_FILENO) == 1), started_(std::chrono::steady_clock::now())
{
}

void CProgress::Update(size_t done)
{
    if (!enabled_)
        return;
    auto now = std::chrono::steady_clock::now();
    if (now - started_ < kQuietStart || (drawn_ && now - lastDrawn_ < kRedraw && done < total_))
        return;
    lastDrawn_ = now;
    drawn_ = true;
    int filled = total_ == 0 ? kWidth : static_cast<int>(static_cast<double>(done) * kWidth / total_);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    double seconds = std::chrono::duration<double>(now - started_).count();
    std::fprintf(stderr, "\r[%s] %3d%%  %.1f of %.1f MiB  %.0f s", bar,
                 total_ == 0 ? 100 : static_cast<int>(done * 100 / total_), done / 1048576.0,
                 total_ / 1048576.0, seconds);
}

void CProgress::Clear()
{
    if (drawn_) {
        std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }
}
