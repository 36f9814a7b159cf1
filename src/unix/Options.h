#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What the command line asks for.
struct Options {
    unsigned protocol = 2;  // the index, as the Windows program numbers them
    std::string host;       // TCP only
    uint16_t port = 4299;
    std::string device;     // the USB Gecko's tty; empty: the first FTDI device found
    bool quiet = false;
    std::string file;
    std::vector<std::string> args;
};

enum class Parsed { Send, Help, Version, Usage };

// Reads argv; envAddress is BRANTLE_ADDRESS (null when unset), taken when -a is absent. On
// Usage, problem holds the one line to show.
Parsed ParseOptions(int argc, char** argv, const char* envAddress, Options* options, std::string* problem);

extern const char* const kUsage;
