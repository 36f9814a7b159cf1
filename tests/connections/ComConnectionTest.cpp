#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connections/ComConnection.h"
#include "connections/SerialCalls.h"
#include "GeckoFixture.h"
#include "ProgramRun.h"
#include "PtyBridgeClient.h"
#include "SendHelpers.h"
#include "SerialFailures.h"
#include "TempFile.h"
#include "transfer/ProtocolSenders.h"

namespace {

// Each test starts with the platform's serial calls and a stand-in that reports COM3.
class ComConnectionTest : public GeckoFixture {
protected:
    ComConnectionTest() : GeckoFixture(3) {}

    std::wstring OpenFailure(CComConnection& connection)
    {
        standIn.ClearCalls();
        try {
            connection.Open();
        } catch (const wchar_t* message) {
            return message;
        }
        return L"<opened>";
    }
};

TEST_F(ComConnectionTest, EveryOpenFailureLeavesTheConnectionClosed)
{
    CComConnection connection;

    standIn.FailOpen(4);
    EXPECT_EQ(OpenFailure(connection), kGeckoDriverFailed);
    EXPECT_EQ(standIn.Calls(), "FT_Open(0);") << "no lookup and no COM port after a failed FT_Open";
    standIn.FailOpen(0);

    standIn.FailPortNumber(1);
    EXPECT_EQ(OpenFailure(connection), kGeckoPortNumberFailed);
    EXPECT_EQ(standIn.Calls(), "FT_Open(0);FT_GetComPortNumber;FT_Close;");
    standIn.FailPortNumber(0);

    // A stand-in told no port fails, so a forgotten setting never reaches a real COM1.
    standIn.ForgetPort();
    EXPECT_EQ(OpenFailure(connection), kGeckoPortNumberFailed);

    // The number is used as returned: negative ones and ones with no port fail to open.
    for (long number : {-1L, -9L, -10L, 0L, 250L}) {
        standIn.ReportPort(number);
        EXPECT_EQ(OpenFailure(connection), kGeckoOpenPortFailed) << number;
        EXPECT_EQ(standIn.Calls(), "FT_Open(0);FT_GetComPortNumber;FT_Close;");
        EXPECT_EQ(connection.portHandle, INVALID_HANDLE_VALUE);
        connection.Close();
    }
    standIn.ReportPort(3);

    // After a failed time-out or event-mask step the port handle is gone, not just forgotten.
    DWORD handlesBefore = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handlesBefore);
    g_serialCalls.setCommTimeouts = FailTimeouts;
    EXPECT_EQ(OpenFailure(connection), kGeckoTimeoutsFailed);
    EXPECT_EQ(connection.portHandle, INVALID_HANDLE_VALUE);
    g_serialCalls = kPlatformSerialCalls;

    g_serialCalls.setCommMask = FailMask;
    EXPECT_EQ(OpenFailure(connection), kGeckoEventMaskFailed);
    EXPECT_EQ(connection.portHandle, INVALID_HANDLE_VALUE);
    g_serialCalls = kPlatformSerialCalls;
    DWORD handlesAfter = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
    EXPECT_EQ(handlesAfter, handlesBefore);

    // And a second Open succeeds.
    EXPECT_EQ(OpenFailure(connection), L"<opened>");
    EXPECT_NE(connection.portHandle, INVALID_HANDLE_VALUE);
    connection.Close();
    EXPECT_EQ(connection.portHandle, INVALID_HANDLE_VALUE);
    connection.Close();
}

DWORD g_purgeFlags;

BOOL WINAPI RecordingPurge(HANDLE port, DWORD flags)
{
    g_purgeFlags = flags;
    return PurgeComm(port, flags);
}

TEST_F(ComConnectionTest, OpenSetsTheTimeoutsEventMaskAndPurgeOnThePort)
{
    CComConnection connection;
    g_serialCalls.purgeComm = RecordingPurge;
    g_purgeFlags = 0;
    // A port left with other settings by an earlier user.
    HANDLE earlier = CreateFileW(L"\\\\.\\COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(earlier, INVALID_HANDLE_VALUE);
    COMMTIMEOUTS other{1, 2, 3, 4, 5};
    SetCommTimeouts(earlier, &other);
    SetCommMask(earlier, EV_RXCHAR | EV_TXEMPTY);
    CloseHandle(earlier);

    connection.Open();
    COMMTIMEOUTS timeouts{};
    ASSERT_TRUE(GetCommTimeouts(connection.portHandle, &timeouts));
    EXPECT_EQ(timeouts.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 0u) << "a write waits until the driver took every byte";
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 0u);
    DWORD mask = 0xFFFF;
    ASSERT_TRUE(GetCommMask(connection.portHandle, &mask));
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(g_purgeFlags, 0x0Fu) << "both directions aborted and cleared";
    connection.Close();
}

DCB g_lineSet;
BOOL g_lineAccepted;

BOOL WINAPI FailGetState(HANDLE, LPDCB)
{
    return FALSE;
}

BOOL WINAPI RecordingSetState(HANDLE port, LPDCB line)
{
    g_lineSet = *line;
    g_lineAccepted = SetCommState(port, line);
    return g_lineAccepted;
}

TEST_F(ComConnectionTest, ALineThatCannotBeReadIsStillSetTo115200)
{
    bridge.Clear(); // back to 9600
    g_serialCalls.getCommState = FailGetState;
    g_serialCalls.setCommState = RecordingSetState;
    g_lineAccepted = FALSE;
    CComConnection connection;
    connection.Open();
    EXPECT_TRUE(g_lineAccepted) << "the set-up built from nothing was refused";
    EXPECT_EQ(g_lineSet.BaudRate, static_cast<DWORD>(CBR_115200));
    EXPECT_EQ(g_lineSet.ByteSize, 8);
    EXPECT_EQ(g_lineSet.Parity, NOPARITY);
    EXPECT_EQ(g_lineSet.StopBits, ONESTOPBIT);
    EXPECT_TRUE(g_lineSet.fBinary);
    // Windows refuses a set-up whose XON and XOFF are equal; Wine takes it, so the rule is
    // checked on the set-up itself.
    EXPECT_EQ(g_lineSet.XonChar, 0x11);
    EXPECT_EQ(g_lineSet.XoffChar, 0x13);
    EXPECT_EQ(bridge.LineSettings(), "speed=115200 csize=8 parenb=0 cstopb=0");
    connection.Close();
}

TEST_F(ComConnectionTest, FailedWriteRaisesAndLeavesThePortOpen)
{
    CComConnection connection;
    connection.Open();
    g_serialCalls.writeFile = FailWrite;
    EXPECT_THROW(connection.Write("abc", 3), const wchar_t*);
    EXPECT_NE(connection.portHandle, INVALID_HANDLE_VALUE);

    // A write that reports success with nothing taken must not loop for ever.
    g_serialCalls.writeFile = WriteNothing;
    try {
        connection.Write("abc", 3);
        ADD_FAILURE() << "a write that took nothing succeeded";
    } catch (const wchar_t* message) {
        EXPECT_STREQ(message, kGeckoWriteFailed);
    }
    connection.Close();
}

struct WriteCall {
    size_t offset;
    DWORD size;
};
std::vector<WriteCall> g_writes;
const BYTE* g_writeBase;
DWORD g_takeAtMost;

BOOL WINAPI RecordingWrite(HANDLE, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED)
{
    g_writes.push_back({static_cast<size_t>(static_cast<const BYTE*>(data) - g_writeBase), size});
    *written = size < g_takeAtMost ? size : g_takeAtMost;
    return TRUE;
}

TEST_F(ComConnectionTest, WritesAreCutIntoChunksOfAtMost3968Bytes)
{
    CComConnection connection;
    g_serialCalls.writeFile = RecordingWrite;
    std::vector<BYTE> data(9000);
    g_writeBase = data.data();
    g_takeAtMost = MAXDWORD;

    const std::pair<int, std::vector<DWORD>> cases[] = {
        {8192, {3968, 3968, 256}}, {3968, {3968}}, {3969, {3968, 1}}, {0, {}}, {1, {1}}};
    for (const auto& c : cases) {
        g_writes.clear();
        connection.Write(data.data(), c.first);
        std::vector<DWORD> sizes;
        for (const auto& call : g_writes)
            sizes.push_back(call.size);
        EXPECT_EQ(sizes, c.second) << c.first << " bytes";
    }

    // A chunk taken in part is followed by one that starts at the first byte not written.
    g_writes.clear();
    g_takeAtMost = 1000;
    connection.Write(data.data(), 5000);
    ASSERT_EQ(g_writes.size(), 5u);
    for (size_t i = 0; i < g_writes.size(); ++i) {
        EXPECT_EQ(g_writes[i].offset, i * 1000);
        EXPECT_EQ(g_writes[i].size, std::min<DWORD>(3968, static_cast<DWORD>(5000 - i * 1000)));
    }
}

TEST(ComPortName, UsesTheDeviceNamespaceForEveryNumber)
{
    const std::pair<LONG, std::wstring> cases[] = {
        {3, L"\\\\.\\COM3"},         {12, L"\\\\.\\COM12"}, {255, L"\\\\.\\COM255"}, {-1, L"\\\\.\\COM-1"},
        {2147483647, L"\\\\.\\COM2147483647"}, {-2147483647 - 1, L"\\\\.\\COM-2147483648"}};
    for (const auto& c : cases) {
        wchar_t name[32];
        FormatComPortName(c.first, name, 32);
        EXPECT_EQ(name, c.second);
    }
}

// What the same sender puts on a TCP link, for comparison with what the pty received.
template <typename Sender>
std::vector<uint8_t> OverTcp()
{
    Sender sender;
    return SendOverLoopback(sender);
}

template <typename Sender>
std::vector<uint8_t> OverGecko()
{
    Sender sender;
    CComConnection gecko;
    sender.connection = &gecko;
    sender.OpenFile();
    sender.BuildArgs();
    sender.Send();
    EXPECT_EQ(gecko.portHandle, INVALID_HANDLE_VALUE);
    return {};
}

TEST_F(ComConnectionTest, SendersDeliverEveryByteInOrderThroughTheComPort)
{
    std::vector<uint8_t> content = CompressibleBytes(200000);
    content[5] = '\n'; // no line discipline may touch the bytes
    content[6] = '\r';
    TempFile file(content);
    UseSettings(file.Path(), L"-v \"a b\"");

    for (int port : {3, 12}) {
        standIn.ReportPort(port);
        for (int variant = 0; variant < 2; ++variant) {
            std::vector<uint8_t> expected = variant == 0 ? OverTcp<CHbcSender>() : OverTcp<CHbcCompSender>();
            bridge.Clear();
            if (variant == 0)
                OverGecko<CHbcSender>();
            else
                OverGecko<CHbcCompSender>();
            std::vector<uint8_t> received = bridge.Received(expected.size());
            EXPECT_EQ(received.size(), expected.size()) << "COM" << port << " variant " << variant;
            EXPECT_TRUE(received == expected) << "COM" << port << " variant " << variant;
            EXPECT_EQ(bridge.LineSettings(), "speed=115200 csize=8 parenb=0 cstopb=0");
        }
    }
}

// The probe loads the library as the connection does; run it from chosen folders.
DWORD RunProbe(const std::wstring& folder, const std::wstring& currentDirectory)
{
    return RunToExit(L"\"" + folder + L"\\gecko_probe.exe\"", currentDirectory.c_str());
}

TEST(GeckoLibrary, IsNeverTakenFromTheCurrentDirectory)
{
    std::wstring tests = TestProgramFolder();
    ASSERT_NE(GetFileAttributesW((tests + L"\\ftd2xx.dll").c_str()), INVALID_FILE_ATTRIBUTES);
    // The probe's own folder has no library; the current directory has the stand-in. A
    // driver installed in the system folder is found there, which is where it belongs.
    wchar_t system[MAX_PATH] = L"";
    GetSystemDirectoryW(system, MAX_PATH);
    bool installed = GetFileAttributesW((std::wstring(system) + L"\\ftd2xx.dll").c_str()) != INVALID_FILE_ATTRIBUTES;
    EXPECT_EQ(RunProbe(tests + L"\\probe-none", tests), installed ? 0u : 3u);
}

TEST(GeckoLibrary, ALibraryWithoutAllThreeCallsIsRefused)
{
    std::wstring tests = TestProgramFolder();
    ASSERT_NE(GetFileAttributesW((tests + L"\\probe-partial\\ftd2xx.dll").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(RunProbe(tests + L"\\probe-partial", tests + L"\\probe-partial"), 3u);
}

} // namespace
