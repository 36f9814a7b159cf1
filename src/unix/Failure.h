#pragma once
#include <string>

// Why the file was not sent, as the one line the user is shown after "brantle: ".
struct Failure {
    std::string line;
};

// The link went away or stopped taking bytes; the sender adds how far it got.
struct LinkLost {
    std::string reason;
};

// Ctrl+C (or a termination request) arrived.
struct Stopped {};

// strerror's text for err.
std::string SystemError(int err);
