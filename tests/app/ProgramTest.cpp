/*
 * Runs the program end to end and checks what a user would see and what a receiver would get. The
 * usual path is to write the settings, start the program as a child with a command line, and then
 * compare its exit code, its boxes and dialogs in order, the bytes received and the settings left
 * behind. Two tests call RunBrantle in this process instead, because they replace function
 * pointers that a child would not see replaced, and they must put them back. The settings key is
 * shared between test and program, so it is written before a run and read after it.
 */
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <cwchar>
#include <string>

#include "app/Startup.h"
#include "connections/TcpConnection.h"
#include "GeckoStandIn.h"
#include "LoopbackReceiver.h"
#include "MessageBoxObserver.h"
#include "ProgramRun.h"
#include "PtyBridgeClient.h"
#include "settings/SettingsStore.h"
#include "SettingsKey.h"
#include "TempFile.h"
#include "transfer/Sender.h"

namespace {

std::wstring Program()
{
    return FromUnixPath(BRANTLE_EXE);
}

// Each test starts from a known key, written as a user's earlier run would have left it.
class ProgramTest : public testing::Test {
protected:
    // Cleared before as well as after, so that values left by an interrupted run cannot decide the
    // first test.
    void SetUp() override
    {
        RemoveSettingsKey();
    }
    void TearDown() override
    {
        RemoveSettingsKey();
    }
    // The protocol is a plain DWORD, so that a test can store numbers outside the program's list,
    // such as 7.
    static void Store(const std::wstring& file, const std::wstring& ip, uint16_t port, DWORD protocol)
    {
        StoreSettings(file, ip, std::to_wstring(port), L"", protocol);
    }
    static std::wstring StoredFile() { return StoredText(L"File"); }
};

TEST_F(ProgramTest, SilentSuccessSendsTheFileAndShowsNothing)
{
    std::vector<uint8_t> content = RandomBytes(20000);
    TempFile file(content);
    LoopbackReceiver receiver;
    // The stored file differs from the one on the command line, so the byte count shows that the
    // switch was obeyed, and the unchanged name shows that it was not saved.
    Store(L"C:\\stored.dol", L"127.0.0.1", receiver.Port(), 0);
    ProgramRun run = RunProgram(Program(), L"/file \"" + file.Path() + L"\" /send /noshow");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.events.empty()) << testing::PrintToString(run.events);
    EXPECT_GE(run.elapsedMs, 1000u) << "the pause after a silent success";
    // Protocol 0 adds four bytes to the content: 20004 for these 20000.
    EXPECT_EQ(receiver.Wait().size(), 4 + content.size());
    EXPECT_EQ(StoredFile(), L"C:\\stored.dol") << "a run without the dialog saves nothing";
}

TEST_F(ProgramTest, SendWithoutNoShowShowsTheDialogAfterASuccess)
{
    std::vector<uint8_t> content = RandomBytes(2000);
    TempFile file(content);
    LoopbackReceiver receiver;
    Store(file.Path(), L"127.0.0.1", receiver.Port(), 1);
    ProgramRun run = RunProgram(Program(), L"/send");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.events, std::vector<std::string>{"dialog"});
    // With protocol 1 the content starts at byte 12 and more follows it, so 2000 bytes of content
    // must give more than 2012 on the wire.
    EXPECT_GT(receiver.Wait().size(), 12 + content.size());
}

// Global because the replacement for Sleep has to be a plain function, which can carry no state of
// its own.
std::vector<DWORD> g_pauses;

// Returns without sleeping, so the test sees the length asked for and takes no time over it.
void WINAPI RecordPause(DWORD ms)
{
    g_pauses.push_back(ms);
}

// Closes the dialog of a run in this process as soon as it shows, as a user would.
LRESULT CALLBACK CloseTheDialog(int code, WPARAM wParam, LPARAM lParam)
{
    HWND window = reinterpret_cast<HWND>(wParam);
    // Posted, not sent: the window is still being activated inside the hook, and the close has to
    // wait for its message loop. Message boxes are passed over, so this hook does not close the
    // box that a refused send is expected to show.
    if (code == HCBT_ACTIVATE && !IsMessageBox(window))
        PostMessageW(window, WM_CLOSE, 0, 0);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The pause is seen being asked for, not timed: on a loaded machine a dialog can come a
// second late without it.
TEST_F(ProgramTest, OnlyASilentSuccessPausesAndForOneSecond)
{
    TempFile file(RandomBytes(2000));
    struct Case {
        const wchar_t* arguments;
        bool refused;
        std::vector<DWORD> pauses;
    } const cases[] = {
        {L"/send /noshow", false, {1000}},
        {L"/send", false, {}},        // the dialog follows at once
        {L"/send /noshow", true, {}}, // the failure's box, then the dialog
    };
    // The replaced pause and the hook last beyond this test unless undone below. The loop
    // therefore uses EXPECT, which carries on after a mismatch, where ASSERT would return before
    // the clean-up.
    g_pause = RecordPause;
    // Bound to the current thread, since RunBrantle is called on it and its dialog belongs to it.
    HHOOK hook = SetWindowsHookExW(WH_CBT, CloseTheDialog, nullptr, GetCurrentThreadId());
    MessageBoxObserver boxes;
    for (const Case& c : cases) {
        g_pauses.clear();
        LoopbackReceiver receiver;
        RefusingPort refusing;
        // Both ports exist in every case; the stored number alone decides whether the send
        // succeeds or is refused.
        Store(file.Path(), L"127.0.0.1", c.refused ? refusing.Port() : receiver.Port(), 0);
        EXPECT_EQ(RunBrantle(GetModuleHandleW(nullptr), c.arguments), 0);
        EXPECT_EQ(g_pauses, c.pauses) << testing::PrintToString(c.arguments) << (c.refused ? ", refused" : "");
    }
    UnhookWindowsHookEx(hook);
    g_pause = Sleep;
    EXPECT_EQ(boxes.Boxes().size(), 1u) << "only the refused send has a box";
}

TEST_F(ProgramTest, NoShowAloneEndsAtOnceAndDoesNothing)
{
    TempFile file(RandomBytes(100));
    LoopbackReceiver receiver;
    Store(L"C:\\stored.dol", L"127.0.0.1", receiver.Port(), 0);
    ProgramRun run = RunProgram(Program(), L"/noshow /file \"" + file.Path() + L"\"");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.events.empty()) << testing::PrintToString(run.events);
    // The count is read only after the wait, so that it is not taken while the receiver may still
    // be accepting.
    receiver.Wait();
    EXPECT_EQ(receiver.Accepted(), 0);
    EXPECT_EQ(StoredFile(), L"C:\\stored.dol");
}

TEST_F(ProgramTest, AFailedTransferShowsItsBoxThenTheDialog)
{
    TempFile file(RandomBytes(100));
    RefusingPort refusing;
    Store(file.Path(), L"127.0.0.1", refusing.Port(), 2);
    ProgramRun run = RunProgram(Program(), L"/send /noshow");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    // ASSERT, because the lines below index into the events and boxes, and a shorter list would be
    // read past its end.
    ASSERT_EQ(run.events.size(), 2u) << testing::PrintToString(run.events);
    EXPECT_EQ(run.events[1], "dialog");
    EXPECT_EQ(run.boxes[0].text, kConnectFailed);
    EXPECT_EQ(run.boxes[0].caption, L"Aw, crap");
    EXPECT_EQ(run.boxes[0].owner, nullptr) << "no dialog exists yet";
}

TEST_F(ProgramTest, SendWithoutAnAddressOffersTheDialogEvenWithNoShow)
{
    TempFile file(RandomBytes(100));
    // Only the Gecko protocols go without an address; one outside the list does not.
    for (DWORD protocol : {0u, 1u, 2u, 7u, 0xFFFFFFFFu}) {
        // File and port are filled in, so the blank address is the one thing left to raise the
        // notice.
        Store(file.Path(), L"", 4299, protocol);
        ProgramRun run = RunProgram(Program(), L"/send /noshow");
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0u);
        ASSERT_EQ(run.events.size(), 2u) << "protocol " << protocol << ": " << testing::PrintToString(run.events);
        EXPECT_EQ(run.boxes[0].text, kAddressMissing);
        EXPECT_EQ(run.boxes[0].caption, L"A bit too early");
        EXPECT_TRUE(run.boxes[0].hasIcon);
        EXPECT_EQ(run.events[1], "dialog");
    }
}

TEST_F(ProgramTest, ADialogClosedWithABlankAddressStillGetsTheNoticeNextTime)
{
    TempFile file(RandomBytes(100));
    Store(file.Path(), L"", 4299, 2);
    ProgramRun run = RunProgram(Program(), L"");
    ASSERT_EQ(run.events, std::vector<std::string>{"dialog"});
    EXPECT_EQ(StoredText(L"Ip"), L"") << "a blank control is no address";

    // Nothing is stored in between: this run reads what closing the first dialog wrote, which is
    // the point of the test.
    run = RunProgram(Program(), L"/send /noshow");
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.events.size(), 2u) << testing::PrintToString(run.events);
    EXPECT_EQ(run.boxes[0].text, kAddressMissing);
    EXPECT_EQ(run.events[1], "dialog");
}

TEST_F(ProgramTest, FileSwitchOverridesTheStoredFileAndIsSavedWithTheDialog)
{
    // The blank address raises no notice here, because neither run asks for a send.
    Store(L"C:\\stored.dol", L"", 4299, 2);
    ProgramRun run = RunProgram(Program(), L"/file \"C:\\given\\app.elf\"");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.events, std::vector<std::string>{"dialog"});
    // The test never creates this file; the path is kept as given, whether or not it can be
    // opened.
    EXPECT_EQ(StoredFile(), L"C:\\given\\app.elf");

    // No switches at all: the dialog, and the stored file written back unchanged.
    run = RunProgram(Program(), L"");
    EXPECT_EQ(run.events, std::vector<std::string>{"dialog"});
    EXPECT_EQ(StoredFile(), L"C:\\given\\app.elf");
}

TEST_F(ProgramTest, AnUnfinishedFileSwitchSendsNothingAndFailsVisibly)
{
    TempFile file(RandomBytes(100));
    LoopbackReceiver receiver;
    Store(file.Path(), L"127.0.0.1", receiver.Port(), 0);
    // The closing quote is left off. The switch then counts as given while its path stays empty,
    // so the run has to fail on opening that empty name and not fall back to the stored file,
    // which could be sent.
    ProgramRun run = RunProgram(Program(), L"/send /noshow /file \"" + file.Path());
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.boxes.size(), 1u) << testing::PrintToString(run.events);
    EXPECT_EQ(run.boxes[0].text, kCreateFileFailed);
    EXPECT_EQ(run.dialogs, 1);
    receiver.Wait();
    EXPECT_EQ(receiver.Accepted(), 0) << "the stored file must not be sent in its place";
}

TEST_F(ProgramTest, AFileHandedOverByExplorerIsSentAsIfWithTheFileSwitch)
{
    // Names Explorer passes bare or quoted, which cmd would have read as commands.
    for (const wchar_t* name : {L"a&b;c,d=e^f%g!h(i).dol", L"my boot & co.dol"}) {
        std::vector<uint8_t> content = RandomBytes(5000);
        TempFile file(content, name);
        // Only a name with a blank needs quotes to stay one word, so the first name goes bare and
        // the second quoted.
        const std::wstring given = wcschr(name, L' ') ? L"\"" + file.Path() + L"\"" : file.Path();
        for (const std::wstring& arguments : {L"/send /noshow " + given, given + L" /send /noshow"}) {
            LoopbackReceiver receiver;
            Store(L"C:\\stored.dol", L"127.0.0.1", receiver.Port(), 1);
            ProgramRun run = RunProgram(Program(), arguments);
            ASSERT_TRUE(run.finished);
            EXPECT_TRUE(run.events.empty()) << testing::PrintToString(run.events);
            const auto& wire = receiver.Wait();
            ASSERT_GE(wire.size(), 12 + content.size()) << testing::PrintToString(arguments);
            // The size check above keeps both iterators inside the data. Comparing within
            // EXPECT_TRUE avoids printing thousands of bytes on a mismatch.
            EXPECT_TRUE(std::vector<uint8_t>(wire.begin() + 12, wire.begin() + 12 + content.size()) == content);
            EXPECT_EQ(StoredFile(), L"C:\\stored.dol") << "a run without the dialog saves nothing";
        }
    }
}

TEST_F(ProgramTest, AFileHandedOverOpensTheWindowWithItAsAFullPath)
{
    TempFile file(RandomBytes(100));
    Store(L"C:\\stored.dol", L"", 4299, 2);
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(file.Folder().c_str()));
    // The bare name is resolved against the current directory, which the child takes over from
    // this process.
    ProgramRun run = RunProgram(Program(), L"boot.dol");
    // Put back before the next ASSERT can leave the test, or later tests would run from the
    // temporary folder.
    SetCurrentDirectoryW(before);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.events, std::vector<std::string>{"dialog"});
    EXPECT_EQ(StoredFile(), file.Path()) << "shown and stored as a full path";
}

TEST_F(ProgramTest, SeveralFilesHandedOverAreRefusedInOneBoxAndNothingIsSentOrStored)
{
    TempFile first(RandomBytes(100), L"one.dol");
    TempFile second(RandomBytes(100), L"two.dol");
    LoopbackReceiver receiver;
    // Address, port and both files are good, so nothing but the number of files can stop the send.
    Store(L"C:\\stored.dol", L"127.0.0.1", receiver.Port(), 0);
    ProgramRun run = RunProgram(Program(), L"/send /noshow \"" + first.Path() + L"\" \"" + second.Path() + L"\"");
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.boxes.size(), 1u) << testing::PrintToString(run.events);
    EXPECT_EQ(run.boxes[0].text, kOneFileAtATime);
    EXPECT_EQ(run.boxes[0].caption, L"One file at a time");
    EXPECT_EQ(run.dialogs, 1);
    receiver.Wait();
    EXPECT_EQ(receiver.Accepted(), 0);
    EXPECT_EQ(StoredFile(), L"C:\\stored.dol") << "the window kept the stored file";
}

TEST_F(ProgramTest, AWordNeitherASwitchNorAFileSendsNothingAndNamesIt)
{
    // A misspelled switch, or an absolute Unix path of no file: never the stored file in
    // its place.
    for (const wchar_t* word : {L"/Send", L"/home/nobody/app/boot.dol"}) {
        LoopbackReceiver receiver;
        TempFile stored(RandomBytes(100));
        Store(stored.Path(), L"127.0.0.1", receiver.Port(), 0);
        // The correct /send is there as well, so a send is really asked for, and only the extra
        // word holds it back. Switches are matched by case, which makes /Send such a word.
        ProgramRun run = RunProgram(Program(), std::wstring(L"/send /noshow ") + word);
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.boxes.size(), 1u) << testing::PrintToString(run.events);
        EXPECT_EQ(run.boxes[0].text, std::wstring(kUnknownWord) + L"\n\n" + word);
        EXPECT_EQ(run.boxes[0].caption, L"Not a switch or a file");
        EXPECT_EQ(run.dialogs, 1);
        receiver.Wait();
        EXPECT_EQ(receiver.Accepted(), 0) << testing::PrintToString(std::wstring(word));
        EXPECT_EQ(StoredFile(), stored.Path()) << "the window kept the stored file";
    }
}

TEST_F(ProgramTest, AnEmptyWordIsAnEmptyFileThatFailsVisibly)
{
    LoopbackReceiver receiver;
    TempFile stored(RandomBytes(100));
    Store(stored.Path(), L"127.0.0.1", receiver.Port(), 0);
    // What "%BRANTLE%" "%~1" /send /noshow writes when the batch file got no file.
    ProgramRun run = RunProgram(Program(), L"\"\" /send /noshow");
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.boxes.size(), 1u) << testing::PrintToString(run.events);
    EXPECT_EQ(run.boxes[0].text, kCreateFileFailed);
    EXPECT_EQ(run.dialogs, 1);
    receiver.Wait();
    EXPECT_EQ(receiver.Accepted(), 0);
}

TEST_F(ProgramTest, AShortNameIsSentAndStoredByItsLongName)
{
    std::vector<uint8_t> content = RandomBytes(3000);
    TempFile file(content, L"a rather long file name.dol");
    wchar_t shortName[MAX_PATH];
    DWORD length = GetShortPathNameW(file.Path().c_str(), shortName, MAX_PATH);
    // The call returns 0 on failure, and the size it needs when the buffer is too small.
    ASSERT_TRUE(length > 0 && length < MAX_PATH);
    // Windows can have short names turned off for a drive and then returns the long path, with
    // which this test would pass without proving anything.
    ASSERT_NE(std::wstring(shortName).find(L'~'), std::wstring::npos) << "this drive gives no short names";
    const std::wstring given(shortName);
    for (const std::wstring& arguments : {given + L" /send", L"/send /file \"" + given + L"\""}) {
        LoopbackReceiver receiver;
        Store(L"C:\\stored.dol", L"127.0.0.1", receiver.Port(), 1);
        ProgramRun run = RunProgram(Program(), arguments);
        ASSERT_TRUE(run.finished);
        // Without /noshow the dialog follows the send, and the run needs it: closing it is what
        // stores the long name checked below.
        EXPECT_EQ(run.events, std::vector<std::string>{"dialog"}) << testing::PrintToString(arguments);
        const auto& wire = receiver.Wait();
        // If too little arrived, the minimum keeps the start within the data. The tail is then
        // empty and the search below fails with a message, not with a read out of range.
        std::string tail(wire.begin() + std::min(wire.size(), 12 + content.size()), wire.end());
        EXPECT_NE(tail.find("a rather long file name.dol"), std::string::npos) << tail;
        // Compared without regard to case, as Windows does with file names.
        EXPECT_EQ(_wcsicmp(StoredFile().c_str(), file.Path().c_str()), 0) << testing::PrintToString(StoredFile());
    }
}

// Has the signature of WSAStartup, so that it can take its place in g_startSockets.
int WINAPI FailingStart(WORD, LPWSADATA)
{
    return WSASYSNOTREADY;
}

TEST_F(ProgramTest, SocketLibraryFailureShowsItsBoxAndExitsWithOne)
{
    g_startSockets = FailingStart;
    MessageBoxObserver boxes;
    int code = RunBrantle(GetModuleHandleW(nullptr), L"/send /noshow");
    // Restored straight after the call, ahead of the ASSERT that could end the test early.
    g_startSockets = WSAStartup;
    EXPECT_EQ(code, 1);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"Winsock could not be initalized");
    EXPECT_EQ(boxes.Boxes()[0].caption, L"Aw crap");
    EXPECT_EQ(boxes.Boxes()[0].owner, nullptr);
    EXPECT_FALSE(boxes.Boxes()[0].hasIcon);
    EXPECT_EQ(g_settingsKey, nullptr) << "no settings were loaded";
}

TEST_F(ProgramTest, GeckoProtocolsSendWithoutAnAddress)
{
    PtyBridgeClient bridge;
    ASSERT_TRUE(bridge.Connected()) << bridge.Problem();
    GeckoStandIn standIn(3); // the child inherits the stand-in's settings
    std::vector<uint8_t> content = RandomBytes(5000);
    TempFile file(content);
    for (DWORD protocol : {3u, 4u}) {
        // Drops what the previous protocol sent, or its bytes would be taken for this one's.
        bridge.Clear();
        Store(file.Path(), L"", 0, protocol);
        ProgramRun run = RunProgram(FromUnixPath(BRANTLE_GECKO_EXE), L"/send /noshow");
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_TRUE(run.events.empty()) << testing::PrintToString(run.events);
        std::vector<uint8_t> received = bridge.Received(16 + content.size() + 10);
        ASSERT_GE(received.size(), 12u + content.size());
        // The length 5 keeps the zero byte, at which a plain literal would end. The sixth byte is
        // the protocol plus one: 4 for protocol 3, and 5 for protocol 4.
        EXPECT_EQ(std::string(received.begin(), received.begin() + 6), std::string("HAXX\0", 5) + char(protocol + 1));
    }
}

} // namespace
