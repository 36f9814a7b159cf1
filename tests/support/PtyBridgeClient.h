#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Talks to tests/peers/pty_bridge.py, which holds the master side of the pty that Wine maps to
// COM3 and COM12. The state file is named by BRANTLE_PTY_BRIDGE.
class PtyBridgeClient {
public:
    PtyBridgeClient();
    ~PtyBridgeClient();
    bool Connected() const { return socket_ != ~uintptr_t(0); }
    const std::string& Problem() const { return problem_; }

    void Clear();
    std::vector<uint8_t> Received(size_t expected, int waitMs = 10000);
    std::string LineSettings();

private:
    std::string Command(const std::string& line);
    std::string ReadLine();
    uintptr_t socket_ = ~uintptr_t(0);
    std::string problem_;
};
