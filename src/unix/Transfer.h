#pragma once
#include <memory>
#include <string>
#include <vector>

#include "wire/Protocols.h"

// What goes on the wire for one file, in the order it goes: the header, the payload (the
// file or its zlib stream), the argument block (none for Svpe).
struct Transfer {
    std::vector<unsigned char> header;
    std::unique_ptr<unsigned char[]> compressed; // holds the stream when the payload is compressed
    const unsigned char* payload = nullptr;
    size_t payloadLength = 0;
    std::vector<unsigned char> argBlock;

    size_t Total() const { return header.size() + payloadLength + argBlock.size(); }
};

// name and args are UTF-8 (the file's name without its folder, and the program's
// arguments); the file's size bytes at file must outlive the transfer.
Transfer BuildTransfer(SenderKind kind, const unsigned char* file, size_t size, const std::string& name,
                       const std::vector<std::string>& args);
