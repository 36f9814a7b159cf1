/*
 * Checks how a sender treats its connection and its file: a refused connect, a reset in
 * mid-transfer, a slow receiver, and which files it opens and how it holds them. Where calls are
 * counted, a SpyConnection sits between the sender and a real TCP connection. The path reaches the
 * sender through the global Settings, so UseSettings comes before OpenFile; a transfer then needs
 * BuildArgs and Send, in that order. Failures arrive as a thrown FailureMessage, compared by its
 * text.
 */
#include <gtest/gtest.h>

#include "SendHelpers.h"
#include "TempFile.h"
#include "transfer/ProtocolSenders.h"

namespace {

TEST(SenderSend, RefusedConnectRaisesWithoutCloseAndNeverReadsTheFile)
{
    TempFile file(RandomBytes(1000));
    UseSettings(file.Path());
    RefusingPort refusing;
    CTcpConnection tcp;
    tcp.host = "127.0.0.1";
    tcp.port = refusing.Port();
    SpyConnection spy(tcp);
    CHbcSender sender;
    sender.connection = &spy;
    sender.OpenFile();
    sender.BuildArgs();
    try {
        sender.Send();
        FAIL() << "Send returned";
    } catch (FailureMessage message) {
        EXPECT_STREQ(message, kConnectFailed);
    }
    // One attempt to open, and no close, because nothing was opened. The null fileData shows that
    // the content is read only after a connection stands.
    EXPECT_EQ(spy.opens, 1);
    EXPECT_EQ(spy.writes, 0);
    EXPECT_EQ(spy.closes, 0);
    EXPECT_EQ(sender.fileData, nullptr) << "the file's content was read";
    EXPECT_EQ(tcp.socketHandle, INVALID_SOCKET);
}

TEST(SenderSend, ResetDuringThePayloadFailsClosesOnceAndWritesNothingMore)
{
    // 32 MiB against a reset after 1 MiB: the payload is far too large to vanish into socket
    // buffers before the reset, so the write itself has to fail. The arguments "a b" give the
    // sender a third block to write, which makes its absence below mean something.
    TempFile file(RandomBytes(32 << 20));
    UseSettings(file.Path(), L"a b");
    LoopbackReceiver::Options options;
    options.resetAfter = 1 << 20;
    LoopbackReceiver receiver(options);
    CTcpConnection tcp;
    tcp.host = "127.0.0.1";
    tcp.port = receiver.Port();
    SpyConnection spy(tcp);
    CHbcSender sender;
    sender.connection = &spy;
    sender.OpenFile();
    sender.BuildArgs();
    try {
        sender.Send();
        FAIL() << "Send returned";
    } catch (FailureMessage message) {
        EXPECT_STREQ(message, kSendFailed);
    }
    EXPECT_EQ(spy.writes, 2) << "header and payload; the argument block must not follow";
    EXPECT_EQ(spy.closes, 1);
    EXPECT_EQ(tcp.socketHandle, INVALID_SOCKET);
    // The receiver saw exactly 1048576 bytes, so the reset did come inside the payload.
    EXPECT_EQ(receiver.Wait().size(), options.resetAfter);
}

TEST(SenderSend, SlowReaderReceivesAMultiMegabytePayloadOnceAndInOrder)
{
    // Random content makes a repeated, lost or swapped piece show up in the comparison, which a
    // regular pattern could hide.
    std::vector<uint8_t> content = RandomBytes(6 << 20, 7);
    TempFile file(content);
    UseSettings(file.Path());
    LoopbackReceiver::Options slow;
    slow.delayMs = 1;
    slow.readSize = 32768;
    CSvpeSender sender;
    std::vector<uint8_t> wire = SendOverLoopback(sender, slow);
    // Four bytes go ahead of the content and nothing follows it: 4 + 6291456 = 6291460.
    ASSERT_EQ(wire.size(), 4 + content.size());
    EXPECT_TRUE(Slice(wire, 4) == content);
}

// What OpenFile of the path fails with ("opened" when it did not fail), after which the
// sender holds no file and has built no arguments.
std::wstring OpenFileFailure(const std::wstring& path)
{
    UseSettings(path);
    CHbcSender sender;
    std::wstring failure = L"opened";
    try {
        sender.OpenFile();
    } catch (FailureMessage message) {
        failure = message;
    }
    // Checked while the sender still lives, so it is OpenFile that must leave no handle behind,
    // not the destructor.
    EXPECT_EQ(sender.fileHandle, INVALID_HANDLE_VALUE) << testing::PrintToString(path);
    EXPECT_EQ(sender.argBlock, nullptr);
    return failure;
}

TEST(SenderFile, OpenFileRefusesMissingFoldersAndFilesHeldForWriting)
{
    TempFile held(RandomBytes(10));
    // This writer shares both reading and writing, so it does not itself keep a reader out. The
    // refusal has to come from the sender, which does not agree to share the file with a writer.
    HANDLE writer = CreateFileW(held.Path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const std::wstring paths[] = {held.Folder() + L"\\missing.dol", held.Folder(), held.Path()};
    for (const auto& path : paths)
        EXPECT_EQ(OpenFileFailure(path), kCreateFileFailed) << testing::PrintToString(path);
    // Closed before `held` is destroyed; the open handle does not share deletion, so the file and
    // its folder would stay behind.
    CloseHandle(writer);
}

TEST(SenderFile, ADeviceNameIsRefusedWithItsName)
{
    // Each opens a device, in any folder and with any extension; none may send as a file.
    TempFile beside(RandomBytes(10));
    const std::wstring paths[] = {L"NUL", beside.Folder() + L"\\nul.dol", beside.Folder() + L"\\aux.dol",
                                  beside.Folder() + L"\\com1.dol"};
    // The message is the fixed text, an empty line and the path just as it was given, so "NUL"
    // comes back without a folder.
    for (const auto& path : paths)
        EXPECT_EQ(OpenFileFailure(path), std::wstring(kNotADiskFile) + L"\n\n" + path);
}

TEST(SenderFile, HoldsTheFileAgainstWritersAndDeletionWhileOpen)
{
    TempFile file(RandomBytes(10));
    UseSettings(file.Path());
    {
        // The inner block ends the sender's life before the deletion below is tried.
        CSvpeSender sender;
        sender.OpenFile();
        // The second writer allows others to read and write, so only the sender's own hold can
        // refuse it.
        EXPECT_EQ(CreateFileW(file.Path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        // Sharing only reading works here because the sender has no write access to the file.
        HANDLE reader = CreateFileW(file.Path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
        EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "others may still read it";
        CloseHandle(reader);
    }
    EXPECT_TRUE(DeleteFileW(file.Path().c_str())) << "the sender's destruction closes the file";
}

TEST(SenderFile, SizeAndContentAreTakenOnceAndStayTheSame)
{
    std::vector<uint8_t> content = RandomBytes(5000);
    TempFile file(content);
    UseSettings(file.Path());
    CHbcSender sender;
    sender.OpenFile();
    EXPECT_EQ(sender.GetFileSize(), 5000u);
    // The same pointer from the second call shows that the content is kept, not read into a new
    // buffer.
    const BYTE* first = sender.GetFileData();
    EXPECT_EQ(sender.GetFileData(), first);
    EXPECT_EQ(sender.GetFileSize(), 5000u);
    // The length comes from `content`, so this reads 5000 bytes from `first`, the size checked
    // above.
    EXPECT_TRUE(std::equal(content.begin(), content.end(), first));
}

} // namespace
