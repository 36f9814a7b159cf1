/*
 * Talks to the pty bridge over a loopback TCP connection, one command line and one reply line at a
 * time. The constructor takes the port from the state file and, when a step fails, leaves the
 * reason in problem_ and the object unconnected. The other methods don't check this, so test
 * Connected first. A reply must be read to its end, or the next command would take the rest for
 * its own.
 */
#include "PtyBridgeClient.h"

#include <winsock2.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

PtyBridgeClient::PtyBridgeClient()
{
    const char* state = getenv("BRANTLE_PTY_BRIDGE");
    if (state == nullptr) {
        problem_ = "BRANTLE_PTY_BRIDGE is not set: run the tests through ctest";
        return;
    }
    // The state file is a Unix path; Wine maps the root as drive Z:.
    std::ifstream in(std::string("Z:") + state);
    std::stringstream text;
    text << in.rdbuf();
    std::string json = text.str();
    size_t at = json.find("\"port\":");
    if (at == std::string::npos) {
        problem_ = "the pty bridge is not running (no state in " + std::string(state) + ")";
        return;
    }
    // Skips the 7 characters of the key; atoi passes over spaces and stops after the digits, so
    // "port": 4242} gives 4242.
    int port = atoi(json.c_str() + at + 7);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        problem_ = "cannot reach the pty bridge";
        return;
    }
    // Stored only once connected, so Connected is false after every failure and the destructor has
    // nothing to close.
    socket_ = s;
}

PtyBridgeClient::~PtyBridgeClient()
{
    if (Connected())
        closesocket(static_cast<SOCKET>(socket_));
}

std::string PtyBridgeClient::ReadLine()
{
    std::string line;
    char c;
    // Reads single bytes so as not to swallow raw data that follows the line. A lost connection
    // also ends the line, which may then be empty.
    while (recv(static_cast<SOCKET>(socket_), &c, 1, 0) == 1 && c != '\n')
        line += c;
    return line;
}

std::string PtyBridgeClient::Command(const std::string& line)
{
    std::string full = line + "\n";
    send(static_cast<SOCKET>(socket_), full.data(), static_cast<int>(full.size()), 0);
    return ReadLine();
}

void PtyBridgeClient::Clear()
{
    Command("CLEAR");
}

std::vector<uint8_t> PtyBridgeClient::Received(size_t expected, int waitMs)
{
    // The reply line holds the byte count and the raw bytes follow it. std::stoul throws when the
    // line doesn't start with a number, as with an empty reply.
    size_t n = std::stoul(Command("DUMP " + std::to_string(expected) + " " + std::to_string(waitMs)));
    std::vector<uint8_t> bytes(n);
    size_t got = 0;
    while (got < n) {
        // One recv may bring only a part, such as 4 of 10 bytes, so the loop asks for the rest.
        int r = recv(static_cast<SOCKET>(socket_), reinterpret_cast<char*>(bytes.data() + got),
                     static_cast<int>(n - got), 0);
        if (r <= 0)
            break;
        got += r;
    }
    // Cuts the result to what really came if the link ended early.
    bytes.resize(got);
    return bytes;
}

std::string PtyBridgeClient::LineSettings()
{
    return Command("ATTR");
}
