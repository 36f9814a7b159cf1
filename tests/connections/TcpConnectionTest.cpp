/*
 * Checks the life of a TCP connection against a loopback receiver and a port that refuses. The
 * tests set host and port, then open, write and close, and take INVALID_SOCKET as the sign that no
 * socket is held.
 */
#include <gtest/gtest.h>

#include "connections/TcpConnection.h"
#include "LoopbackReceiver.h"

namespace {

TEST(TcpConnection, CloseIsSafeOnANeverOpenedConnectionAndTwice)
{
    CTcpConnection tcp;
    EXPECT_EQ(tcp.socketHandle, INVALID_SOCKET);
    tcp.Close();
    tcp.Close();
    EXPECT_EQ(tcp.socketHandle, INVALID_SOCKET);
}

TEST(TcpConnection, AZeroByteWriteMakesNoSendCall)
{
    // With no socket at all, any send call would fail.
    CTcpConnection tcp;
    EXPECT_NO_THROW(tcp.Write("", 0));
}

TEST(TcpConnection, FailedConnectReleasesTheSocket)
{
    RefusingPort refusing;
    CTcpConnection tcp;
    tcp.host = "127.0.0.1";
    tcp.port = refusing.Port();
    try {
        tcp.Open();
        FAIL() << "connected to a refusing port";
    } catch (const wchar_t* message) {
        EXPECT_STREQ(message, kConnectFailed);
    }
    EXPECT_EQ(tcp.socketHandle, INVALID_SOCKET);
    tcp.Close();
}

TEST(TcpConnection, HostNamesAreNotLookedUp)
{
    // The receiver really listens on this port, so a resolved "localhost" could connect; the
    // exception and the count of zero together show that no link was made.
    LoopbackReceiver receiver;
    CTcpConnection tcp;
    tcp.host = "localhost";
    tcp.port = receiver.Port();
    EXPECT_THROW(tcp.Open(), const wchar_t*);
    receiver.Wait();
    EXPECT_EQ(receiver.Accepted(), 0);
}

TEST(TcpConnection, WritesArriveBackToBackAndCloseEndsTheLink)
{
    LoopbackReceiver receiver;
    CTcpConnection tcp;
    tcp.host = "127.0.0.1";
    tcp.port = receiver.Port();
    tcp.Open();
    tcp.Write("abc", 3);
    // The empty write sits between two real ones to show that it neither adds bytes nor ends the
    // link.
    tcp.Write("", 0);
    tcp.Write("defg", 4);
    tcp.Close();
    EXPECT_EQ(tcp.socketHandle, INVALID_SOCKET);
    const auto& bytes = receiver.Wait();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdefg");
    EXPECT_TRUE(receiver.ClosedBySender());
}

} // namespace
