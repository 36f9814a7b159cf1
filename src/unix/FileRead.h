#pragma once
#include <string>
#include <vector>

// The whole content of a regular file below 2 GiB. Throws Failure naming the file: one
// missing or unreadable, a directory, a device or FIFO, one too large, one that changed
// while it was read.
std::vector<unsigned char> ReadSendFile(const std::string& path);
