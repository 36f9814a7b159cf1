#pragma once
#include <gtest/gtest.h>

#include "connections/SerialCalls.h"
#include "GeckoStandIn.h"
#include "PtyBridgeClient.h"

// A USB Gecko test: the pty bridge reachable and emptied, the stand-in library reporting
// the given COM port, and the platform's serial calls before and after.
class GeckoFixture : public testing::Test {
protected:
    explicit GeckoFixture(int port) : standIn(port) {}
    void SetUp() override
    {
        ASSERT_TRUE(bridge.Connected()) << bridge.Problem();
        bridge.Clear();
        g_serialCalls = kPlatformSerialCalls;
    }
    void TearDown() override { g_serialCalls = kPlatformSerialCalls; }

    PtyBridgeClient bridge;
    GeckoStandIn standIn;
};
