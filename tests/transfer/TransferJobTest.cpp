/*
 * Runs whole transfers through RunTransfer and judges them by the return value, the message boxes
 * and the bytes that reach a loopback receiver. UseTransfer fills the global Settings, which the
 * next run reads, so a run without a new UseTransfer repeats the earlier job. A MessageBoxObserver
 * has to exist before the run for its boxes to be recorded, and the receiver's Wait comes after
 * it. The failing cases use absent or huge files, refusing or resetting ports and unlisted
 * protocols.
 */
#include <gtest/gtest.h>

#include "connections/ComConnection.h"
#include "JobHelpers.h"
#include "ResourceCount.h"
#include "TempFile.h"
#include "transfer/PortText.h"

namespace {

TEST(TransferJob, SucceedsOverTcpWithNoBoxForEachTcpProtocol)
{
    std::vector<uint8_t> content = CompressibleBytes(50000);
    TempFile file(content);
    for (DWORD protocol : {0u, 1u, 2u}) {
        LoopbackReceiver receiver;
        UseTransfer(file.Path(), protocol, receiver.Port(), L"-x y");
        MessageBoxObserver boxes;
        EXPECT_TRUE(RunTransfer());
        EXPECT_TRUE(boxes.Boxes().empty());
        const auto& wire = receiver.Wait();
        EXPECT_TRUE(receiver.ClosedBySender());
        // Indexed by protocol: the payload starts after 4, 12 or 16 bytes.
        static const size_t headers[] = {4, 12, 16};
        ASSERT_GT(wire.size(), headers[protocol]);
        // Protocol 2 compresses the file, so its payload cannot be compared with the content
        // directly; only the start of the header is checked.
        if (protocol == 2) {
            EXPECT_EQ(Slice(wire, 0, 6), Bytes(std::string("HAXX\0\x05", 6)));
        } else {
            EXPECT_TRUE(Slice(wire, headers[protocol], content.size()) == content);
        }
        if (protocol != 0) {
            // Nine bytes for the file name, three for -x and two for y, each with its terminator,
            // make 14. The length is passed because the literal would otherwise end at its first
            // zero.
            EXPECT_EQ(Slice(wire, wire.size() - 14), Bytes(std::string("boot.dol\0-x\0y\0", 14)));
        }
        EXPECT_TRUE(CanOpenForWriting(file.Path())) << "the file was released";
    }
}

TEST(TransferJob, EachTcpFailureShowsOneBoxAndReturnsFalse)
{
    // 32 MiB against a reset after 1 MiB leaves plenty still to send when the link breaks, so the
    // failure falls into the sending.
    TempFile big(RandomBytes(32 << 20));
    RefusingPort refusing;
    LoopbackReceiver::Options resetting;
    resetting.resetAfter = 1 << 20;
    LoopbackReceiver reset(resetting);

    struct Row {
        std::wstring file;
        DWORD protocol;
        uint16_t port;
        const wchar_t* message;
    };
    // The order of the checks shows here too: an absent file or an unlisted protocol is paired
    // with a refusing port, so connecting first would bring up kConnectFailed instead.
    const Row rows[] = {
        {big.Folder() + L"\\missing.dol", 1, refusing.Port(), kCreateFileFailed},
        {big.Path(), 2, refusing.Port(), kConnectFailed},
        {big.Path(), 1, reset.Port(), kSendFailed},
        {big.Path(), 7, refusing.Port(), kNoProtocolChosen},
        {big.Path(), 0xFFFFFFFF, refusing.Port(), kNoProtocolChosen},
    };
    for (const auto& row : rows) {
        UseTransfer(row.file, row.protocol, row.port);
        MessageBoxObserver boxes;
        EXPECT_FALSE(RunTransfer());
        ExpectFailureBox(boxes, row.message);
    }
}

TEST(TransferJob, FailureBoxesBelongToTheOwnerOfFailureMessages)
{
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    g_failureOwner = owner;
    UseTransfer(L"C:\\no\\such\\file.dol", 0, 1);
    MessageBoxObserver boxes;
    EXPECT_FALSE(RunTransfer());
    // Reset as soon as the run is over: the window is destroyed below, and later tests share this
    // global.
    g_failureOwner = nullptr;
    ExpectFailureBox(boxes, kCreateFileFailed, owner);
    DestroyWindow(owner);
}

TEST(TransferJob, FilesOfTwoGigabytesOrMoreAreRefusedAndNothingIsSent)
{
    std::wstring folder = MakeTempFolder();
    std::wstring path = folder + L"\\huge.dol";
    // Below 4 GiB the size fits 32 bits but not Write's signed length; from 4 GiB on its
    // low 32 bits alone would look small, or even empty.
    for (long long size : {0x80000000LL, 0xC0000000LL, 0xFFFFFFFFLL, 0x100000000LL, 0x100000010LL, 0x280000000LL}) {
        // Cut to 32 bits, 0x100000010 would become 16 and 0x100000000 would become 0, while
        // 0x280000000 would become 0x80000000, negative as a signed length.
        ASSERT_TRUE(MakeFileOfSize(path, size));
        for (DWORD protocol : {0u, 2u}) {
            LoopbackReceiver receiver;
            UseTransfer(path, protocol, receiver.Port());
            MessageBoxObserver boxes;
            EXPECT_FALSE(RunTransfer()) << size;
            ExpectFailureBox(boxes, kFileTooLarge);
            receiver.Wait();
            EXPECT_EQ(receiver.Accepted(), 0) << "nothing is sent for a file of " << size << " bytes";
        }
    }
    RemoveFolder(folder);
}

TEST(TransferJob, EveryTransferGivesBackWhatItTook)
{
    TempFile small(CompressibleBytes(200000));
    TempFile large(RandomBytes(4 << 20), L"large.dol");
    std::wstring huge = small.Folder() + L"\\huge.dol";
    ASSERT_TRUE(MakeFileOfSize(huge, 0x100000010LL));
    RefusingPort refusing;
    // Long enough that a kept argument table (about 3 KB each time) stands out.
    std::wstring args;
    // Ten words of five characters and ninety of six, spaces included, make 590 characters.
    for (int i = 0; i < 100; ++i)
        args += L"arg" + std::to_wstring(i) + L" ";

    struct Row {
        const char* what;
        std::wstring file;
        DWORD protocol;
        // When false, the transfer goes to the refusing port; a receiver is created all the same
        // but gets no connection.
        bool listening;
        // Bytes the receiver takes before it resets the link; SIZE_MAX is out of reach and so
        // means no reset.
        size_t resetAfter;
        bool succeeds;
    };
    const Row rows[] = {
        {"Svpe sent", small.Path(), 0, true, SIZE_MAX, true},
        {"HBC sent", small.Path(), 1, true, SIZE_MAX, true},
        {"HBC compressed sent", small.Path(), 2, true, SIZE_MAX, true},
        {"missing file", small.Folder() + L"\\missing.dol", 2, true, SIZE_MAX, false},
        {"file too large", huge, 2, true, SIZE_MAX, false},
        {"connect refused", small.Path(), 2, false, SIZE_MAX, false},
        {"link reset mid-payload", large.Path(), 1, true, 64 << 10, false},
        {"no protocol chosen", small.Path(), 7, true, SIZE_MAX, false},
    };
    for (const Row& row : rows) {
        // Receiver, settings and observer are made anew in each call and the locals are gone when
        // it returns, so growth over the calls points to RunTransfer.
        auto transfer = [&] {
            LoopbackReceiver::Options options;
            options.resetAfter = row.resetAfter;
            LoopbackReceiver receiver(options);
            UseTransfer(row.file, row.protocol, row.listening ? receiver.Port() : refusing.Port(), args);
            MessageBoxObserver boxes;
            bool succeeded = RunTransfer();
            return succeeded == row.succeeds && boxes.Boxes().size() == (row.succeeds ? 0u : 1u);
        };
        EXPECT_EQ(WhatRepeatingKeeps(transfer, 20, 16 << 10), "") << row.what << ", over 20 transfers";
    }
}

TEST(TransferJob, WithoutTheGeckoLibraryTheLibraryMessageComesFirst)
{
    // This test program has no "ftd2xx.dll" beside it.
    for (DWORD protocol : {3u, 4u}) {
        // The file does not exist either, so this message proves that the library is looked for
        // before the file is opened.
        UseTransfer(L"C:\\no\\such\\file.dol", protocol, 0, L"", L"");
        MessageBoxObserver boxes;
        EXPECT_FALSE(RunTransfer());
        ExpectFailureBox(boxes, kGeckoLibraryMissing);
    }
}

TEST(TransferJob, MissingFileWithATcpProtocolCreatesNoConnection)
{
    for (DWORD protocol : {0u, 1u, 2u}) {
        // A listening receiver, not a refusing port: a connection made before the file was opened
        // would be accepted and counted.
        LoopbackReceiver receiver;
        UseTransfer(L"C:\\no\\such\\file.dol", protocol, receiver.Port());
        MessageBoxObserver boxes;
        EXPECT_FALSE(RunTransfer());
        receiver.Wait();
        EXPECT_EQ(receiver.Accepted(), 0);
        ExpectFailureBox(boxes, kCreateFileFailed);
    }
}

TEST(TransferJob, TheFileStaysOpenWhileTheBoxIsUpAndIsReleasedAfter)
{
    TempFile file(RandomBytes(1000));
    RefusingPort refusing;
    UseTransfer(file.Path(), 2, refusing.Port());
    bool openWhileShown = false;
    // The callback runs while the box is up, the only moment at which the file can be seen to be
    // still held. If no box came, the flag would stay false and the test would fail.
    MessageBoxObserver boxes([&](const ObservedBox&) { openWhileShown = !CanOpenForWriting(file.Path()); });
    EXPECT_FALSE(RunTransfer());
    ExpectFailureBox(boxes, kConnectFailed);
    EXPECT_TRUE(openWhileShown) << "the file was closed before the user saw the failure";
    EXPECT_TRUE(CanOpenForWriting(file.Path()));
    EXPECT_TRUE(DeleteFileW(file.Path().c_str()));
}

TEST(TransferJob, PortTextsGiveTheLow16BitsOfTheNumber)
{
    // 65536 is 0x10000, whose low 16 bits are 0, and -1 has all of them set. The low bits of
    // 99999999999 itself would give 59391; the expected 65535 fits a number first clamped to the
    // largest int, 2147483647.
    const std::pair<std::wstring, uint16_t> cases[] = {
        {L"4299", 4299}, {L"4299abc", 4299}, {L"65536", 0}, {L"-1", 65535}, {L"", 0},
        {L"  12", 12},   {L"+7", 7},         {L"99999999999", 65535}, {L"abc", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortFromText(c.first.c_str()), c.second) << testing::PrintToString(c.first);

    // Through a real transfer: trailing text after the digits is ignored.
    TempFile file(Bytes("abc"));
    LoopbackReceiver receiver;
    UseTransfer(file.Path(), 0, 0);
    CopyToField(Settings.port, kPortCapacity, (std::to_wstring(receiver.Port()) + L"abc").c_str());
    EXPECT_TRUE(RunTransfer());
    // Four bytes of length, high byte first, then the content. The literal is split because a, b
    // and c are hex digits and would be read as part of the escape.
    EXPECT_EQ(receiver.Wait(), Bytes(std::string("\0\0\0\x03" "abc", 7)));
}

TEST(TransferJob, SvpeIgnoresTheArgsText)
{
    TempFile file(RandomBytes(300));
    std::vector<uint8_t> wires[2];
    const wchar_t* args[] = {L"", L"-a \"b c\" d"};
    for (int i = 0; i < 2; ++i) {
        LoopbackReceiver receiver;
        UseTransfer(file.Path(), 0, receiver.Port(), args[i]);
        EXPECT_TRUE(RunTransfer());
        wires[i] = receiver.Wait();
    }
    EXPECT_EQ(wires[0], wires[1]);
    // Four header bytes and the 300 of the file leave no room for arguments.
    EXPECT_EQ(wires[0].size(), 304u);
}

TEST(TransferJob, ASecondTransferAfterAFailureStartsAfresh)
{
    std::wstring folder = MakeTempFolder();
    std::wstring path = folder + L"\\late.dol";
    RefusingPort refusing;
    UseTransfer(path, 1, refusing.Port());
    {
        // Confined to this block, so that the first run's box is not among those the second
        // observer reports.
        MessageBoxObserver boxes;
        EXPECT_FALSE(RunTransfer());
        ExpectFailureBox(boxes, kCreateFileFailed);
    }
    TempFile created(Bytes("late"));
    CopyFileW(created.Path().c_str(), path.c_str(), FALSE);
    LoopbackReceiver receiver;
    // Only the port changes. Path and protocol stay from the failed run, so this is the same job
    // tried again once the file exists.
    CopyToField(Settings.port, kPortCapacity, std::to_wstring(receiver.Port()).c_str());
    MessageBoxObserver boxes;
    EXPECT_TRUE(RunTransfer());
    EXPECT_TRUE(boxes.Boxes().empty());
    // The header takes 12 bytes, ending in an argument count of 0 in two bytes and the length 4 in
    // four. The file adds 4 bytes, its name 8 and the closing zeros 2, which makes 26.
    EXPECT_EQ(receiver.Wait(), Bytes(std::string("HAXX\0\x04\0\0\0\0\0\x04latelate.dol\0\0", 26)));
    RemoveFolder(folder);
}

} // namespace
