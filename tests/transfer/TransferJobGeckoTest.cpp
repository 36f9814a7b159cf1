/*
 * Runs whole transfers over the two Gecko protocols, with GeckoStandIn and the replaceable
 * g_serialCalls table in place of a device. The first test takes the bytes of a TCP transfer as
 * the reference for the serial line. The others let one step at a time fail, then check the
 * message shown and that repeated transfers keep nothing. Settings and g_serialCalls are global,
 * so each round sets them again before RunTransfer.
 */
#include <gtest/gtest.h>

#include "connections/ComConnection.h"
#include "connections/SerialCalls.h"
#include "GeckoFixture.h"
#include "JobHelpers.h"
#include "PtyBridgeClient.h"
#include "ResourceCount.h"
#include "SerialFailures.h"
#include "TempFile.h"

namespace {

class GeckoTransferTest : public GeckoFixture {
protected:
    GeckoTransferTest() : GeckoFixture(12) {}
};

TEST_F(GeckoTransferTest, BothGeckoProtocolsSendWithoutAnAddress)
{
    std::vector<uint8_t> content = CompressibleBytes(100000);
    TempFile file(content);
    for (DWORD protocol : {3u, 4u}) {
        // What the same sender would put on a TCP link.
        LoopbackReceiver receiver;
        // Protocols 3 and 4 less 2 give 1 and 2, the TCP protocols whose bytes the serial line
        // must repeat.
        UseTransfer(file.Path(), protocol - 2, receiver.Port(), L"a b");
        ASSERT_TRUE(RunTransfer());
        std::vector<uint8_t> expected = receiver.Wait();

        bridge.Clear();
        UseTransfer(file.Path(), protocol, 0, L"a b", L"");
        // Cleared after UseTransfer has filled the settings, so the run starts with no port text
        // at all.
        Settings.port[0] = L'\0';
        MessageBoxObserver boxes;
        EXPECT_TRUE(RunTransfer());
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_TRUE(bridge.Received(expected.size()) == expected) << "protocol " << protocol;
        EXPECT_EQ(bridge.LineSettings(), "speed=115200 csize=8 parenb=0 cstopb=0");
    }
}

TEST_F(GeckoTransferTest, EachGeckoFailureShowsItsMessage)
{
    TempFile file(RandomBytes(5000));
    struct Row {
        void (*arrange)(GeckoStandIn&);
        const wchar_t* message;
    };
    const Row rows[] = {
        {[](GeckoStandIn& s) { s.FailOpen(2); }, kGeckoDriverFailed},
        {[](GeckoStandIn& s) { s.FailPortNumber(2); }, kGeckoPortNumberFailed},
        {[](GeckoStandIn& s) { s.ReportPort(199); }, kGeckoOpenPortFailed},
        {[](GeckoStandIn&) { g_serialCalls.setCommTimeouts = FailTimeouts; },
         kGeckoTimeoutsFailed},
        {[](GeckoStandIn&) { g_serialCalls.setCommMask = FailMask; },
         kGeckoEventMaskFailed},
        {[](GeckoStandIn&) {
             g_serialCalls.writeFile = FailWrite;
         },
         kGeckoWriteFailed},
    };
    for (const auto& row : rows) {
        GeckoStandIn standIn(12);
        // An earlier row may have replaced an entry; restoring the table before arrange leaves
        // this row with its own fault only.
        g_serialCalls = kPlatformSerialCalls;
        row.arrange(standIn);
        UseTransfer(file.Path(), 4, 0, L"", L"");
        MessageBoxObserver boxes;
        EXPECT_FALSE(RunTransfer());
        ExpectFailureBox(boxes, row.message);
        // Opening for writing works only once the transfer has let go of the file, whichever step
        // failed.
        EXPECT_TRUE(CanOpenForWriting(file.Path()));
    }
}

TEST_F(GeckoTransferTest, EveryGeckoTransferGivesBackThePortAndTheFile)
{
    TempFile file(CompressibleBytes(20000));
    struct Row {
        const char* what;
        DWORD protocol;
        void (*arrange)(GeckoStandIn&);
        bool succeeds;
    };
    const Row rows[] = {
        {"HBC sent", 3, [](GeckoStandIn&) {}, true},
        {"HBC compressed sent", 4, [](GeckoStandIn&) {}, true},
        {"port cannot be opened", 4, [](GeckoStandIn& s) { s.ReportPort(199); }, false},
        {"time-outs refused on the open port", 4,
         [](GeckoStandIn&) { g_serialCalls.setCommTimeouts = FailTimeouts; }, false},
        {"write fails on the open port", 3, [](GeckoStandIn&) { g_serialCalls.writeFile = FailWrite; }, false},
    };
    for (const Row& row : rows) {
        auto transfer = [&] {
            g_serialCalls = kPlatformSerialCalls;
            GeckoStandIn standIn(12);
            row.arrange(standIn);
            bridge.Clear();
            UseTransfer(file.Path(), row.protocol, 0, L"a b", L"");
            MessageBoxObserver boxes;
            bool succeeded = RunTransfer();
            return succeeded == row.succeeds && boxes.Boxes().size() == (row.succeeds ? 0u : 1u);
        };
        EXPECT_EQ(WhatRepeatingKeeps(transfer, 10, 16 << 10), "") << row.what << ", over 10 transfers";
    }
}

} // namespace
