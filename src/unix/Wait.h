#pragma once
#include <cstddef>

// Waits a fifth of a second at most for events on fd; returns poll's revents, 0 when none
// came. Throws Stopped on an interrupt.
short PollBriefly(int fd, short events);

// Waits until fd is ready for events (poll's), in short steps so that Ctrl+C is seen
// within a fraction of a second. Throws Stopped on an interrupt, LinkLost when nothing
// happened for seconds. Returns poll's revents.
short WaitFor(int fd, short events, int seconds, const char* what);

// Sleeps a fiftieth of a second; throws Stopped on an interrupt.
void PauseBriefly();

// Writes all length bytes to the non-blocking fd, at most most bytes a call, waiting while
// it takes nothing (LinkLost after stallSeconds of that, named by stalled).
void WriteAll(int fd, const unsigned char* data, size_t length, size_t most, int stallSeconds, const char* stalled);
