#pragma once
#include <cstddef>
#include <memory>
#include <string>

// The whole content of a regular file below 2 GiB. Throws Failure naming the file: one
// missing or unreadable, a directory, a device or FIFO, one too large, one that changed
// while it was read.
struct FileContent {
    std::unique_ptr<unsigned char[]> bytes; // not zeroed first: the read fills it
    size_t size = 0;
};
FileContent ReadSendFile(const std::string& path);
