#pragma once
#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// A console stand-in on 127.0.0.1: accepts one connection and records every byte until
// the sender closes. It can read slowly, or reset the link after some bytes.
class LoopbackReceiver {
public:
    struct Options {
        size_t resetAfter = SIZE_MAX; // send a reset once this many bytes have arrived
        DWORD delayMs = 0;            // pause after each read
        int readSize = 65536;         // bytes asked for per read
        uint32_t address = INADDR_LOOPBACK; // where it listens: 127.0.0.1, or another loopback address
    };

    LoopbackReceiver();
    explicit LoopbackReceiver(Options options);
    ~LoopbackReceiver();

    uint16_t Port() const { return port_; }
    // Waits for the connection to end (or for none to come) and returns what arrived.
    const std::vector<uint8_t>& Wait();
    int Accepted() const { return accepted_; }
    bool ClosedBySender() const { return closedBySender_; }

private:
    void Run();

    Options options_;
    SOCKET listener_ = INVALID_SOCKET;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<uint8_t> bytes_;
    int accepted_ = 0;
    bool closedBySender_ = false;
};

// A loopback port that refuses connections: bound, never listening.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    uint16_t Port() const { return port_; }

private:
    SOCKET socket_ = INVALID_SOCKET;
    uint16_t port_ = 0;
};
