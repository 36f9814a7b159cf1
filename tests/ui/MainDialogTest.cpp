/*
 * Drives the program's real dialog with window messages and compares its controls, the stored
 * settings and the transfers it starts. The fixture removes the registry key and loads libraries
 * and settings, Open creates the dialog from those settings, and CloseAndForget takes it through
 * the close that saves them. Settings, g_settingsKey, g_failureOwner and the replaceable call
 * tables are shared by the whole process, so a test or TearDown has to put back what it changed.
 * Library loading is checked in a separate probe program, because this process has the libraries
 * mapped already.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "common/Settings.h"
#include "common/ShowError.h"
#include "connections/TcpConnection.h"
#include "JobHelpers.h"
#include "LoopbackReceiver.h"
#include "MessageBoxObserver.h"
#include "ProgramRun.h"
#include "ResourceCount.h"
#include "settings/RegistryCalls.h"
#include "settings/SettingsStore.h"
#include "SettingsKey.h"
#include "TempFile.h"
#include "ui/DialogLibraries.h"
#include "ui/IpControl.h"
#include "ui/MainDialog.h"
#include "ui/resource.h"

namespace {

// The real dialog from the real template, created modeless so the test can drive it.
class MainDialogTest : public testing::Test {
protected:
    // The order matters: with the key removed, LoadSettings gives the defaults, and the libraries
    // have to be loaded before a dialog with an IP address control can be created. Tests with
    // several rounds call this again to start each from the defaults.
    void SetUp() override
    {
        RemoveSettingsKey();
        ASSERT_TRUE(LoadDialogLibraries());
        LoadSettings();
    }
    void TearDown() override
    {
        // Covers a test that stopped at a failed ASSERT with its dialog still open. Tests that
        // destroy the dialog themselves set the member to null.
        if (dialog != nullptr && IsWindow(dialog))
            DestroyWindow(dialog);
        // Opening the dialog points this at it; left alone, it could give a later box a destroyed
        // window as owner.
        g_failureOwner = nullptr;
        if (realOpenFileName != nullptr)
            g_dialogCalls.getOpenFileName = realOpenFileName;
        if (g_settingsKey != nullptr)
            RegCloseKey(g_settingsKey);
        g_settingsKey = nullptr;
        RemoveSettingsKey();
    }

    void Open()
    {
        // WM_INITDIALOG is handled before this returns, so the controls already hold the values of
        // Settings, and the test keeps control because no modal loop runs.
        dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        // Shown, so that EndDialog can be seen: it hides the dialog.
        ShowWindow(dialog, SW_SHOWNORMAL);
    }
    HWND Item(int id) const { return GetDlgItem(dialog, id); }
    std::wstring Text(int id) const
    {
        // Room for 2047 characters, about twice the 1024 that Args may hold, so the texts compared
        // here are not cut.
        wchar_t text[2048] = L"";
        GetWindowTextW(Item(id), text, 2048);
        return text;
    }
    // Sends what the control itself would send its parent: the ID in the low word, the
    // notification in the high word. The dialog procedure has finished with it when this returns.
    void Command(int id, WORD notification)
    {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, notification), reinterpret_cast<LPARAM>(Item(id)));
    }
    // CB_SETCURSEL raises no CBN_SELCHANGE, so the dialog does not react until a test sends that
    // command itself. An index of -1 clears the selection.
    void SelectProtocol(int index) { SendMessageW(Item(IDC_PROTOCOL), CB_SETCURSEL, index, 0); }
    void SetIp(const wchar_t* text) { SetIpControlText(Item(IDC_IP), text); }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    static std::wstring StoredFile() { return StoredText(L"File"); }
    // Settings as an earlier session left them, loaded as start-up loads them.
    static void Store(const std::wstring& file, const std::wstring& ip, const std::wstring& port,
                      const std::wstring& args, DWORD protocol)
    {
        RemoveSettingsKey();
        StoreSettings(file, ip, port, args, protocol);
        // A handle opened before the removal still refers to the deleted key, so it is closed and
        // forgotten before LoadSettings reads the new one.
        if (g_settingsKey != nullptr)
            RegCloseKey(g_settingsKey);
        g_settingsKey = nullptr;
        LoadSettings();
    }
    // WM_CLOSE goes straight to the dialog procedure, which copies the controls and saves them.
    // EndDialog merely hides a modeless dialog, so it still has to be destroyed, and the null
    // keeps TearDown from touching it.
    void CloseAndForget()
    {
        MainDialogProc(dialog, WM_CLOSE, 0, 0);
        DestroyWindow(dialog);
        dialog = nullptr;
    }

    HWND dialog = nullptr;
    // The real function while the Browse test has its own in the table; null tells TearDown that
    // there is nothing to put back.
    BOOL(WINAPI* realOpenFileName)(LPOPENFILENAMEW) = nullptr;
};

TEST_F(MainDialogTest, TemplateHasTheThirteenControlsInOrder)
{
    Open();
    struct Expected {
        int id;
        const wchar_t* className;
        // Null leaves the text unchecked.
        const wchar_t* text;
        // Holds x, y, width and height in dialog units, so right and bottom are sizes here, not
        // edges.
        RECT units;
        // Bits that must be set; further styles on the control do not fail the test.
        LONG styles;
    };
    const Expected controls[] = {
        {-1, L"Static", L"File:", {3, 5, 15, 8}, WS_GROUP | SS_LEFT},
        {1000, L"Edit", L"", {19, 3, 114, 12}, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {1001, L"Button", L"Browse..", {136, 3, 46, 12}, WS_TABSTOP | BS_PUSHBUTTON},
        {1008, L"Static", L"Wii IP:", {4, 19, 23, 8}, WS_GROUP | SS_LEFT},
        {1005, L"SysIPAddress32", L"", {29, 17, 95, 12}, WS_TABSTOP},
        {1009, L"Static", L"Port:", {130, 19, 16, 8}, WS_GROUP | SS_LEFT},
        {1003, L"Edit", L"4299", {150, 17, 31, 12}, WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL},
        {-1, L"Static", L"Protocol:", {4, 35, 30, 8}, WS_GROUP | SS_LEFT},
        {1006, L"ComboBox", nullptr, {36, 32, 94, 0}, WS_TABSTOP | CBS_DROPDOWNLIST | CBS_HASSTRINGS},
        {1004, L"Button", L"Send File!", {133, 32, 49, 13}, WS_TABSTOP | BS_PUSHBUTTON},
        {-1, L"Static", L"Args:", {4, 48, 30, 8}, WS_GROUP | SS_LEFT},
        {1007, L"Edit", L"", {22, 46, 158, 12}, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {-1, L"Static", nullptr, {65, 60, 118, 8}, WS_DISABLED | WS_GROUP | SS_LEFTNOWORDWRAP},
    };
    wchar_t caption[64];
    GetWindowTextW(dialog, caption, 64);
    EXPECT_STREQ(caption, L"Brantle - Windows client v 5.0");
    LONG dialogStyle = GetWindowLongW(dialog, GWL_STYLE);
    // The mask also names the minimize box, the maximize box and the sizing frame, so having one
    // of them fails the comparison.
    EXPECT_EQ(dialogStyle & (WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME),
              WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);

    // The dialog manager creates the controls in template order, and the sibling chain keeps that
    // order, which is also the order of the Tab key.
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const auto& c : controls) {
        ASSERT_NE(child, nullptr);
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.className)) + " " + std::to_string(c.id));
        // A template ID of -1 may come back as 65535; cut to a signed 16-bit value, both read as
        // -1.
        EXPECT_EQ(static_cast<int>(static_cast<short>(GetDlgCtrlID(child))), c.id);
        wchar_t name[64];
        GetClassNameW(child, name, 64);
        EXPECT_EQ(lstrcmpiW(name, c.className), 0) << testing::PrintToString(std::wstring(name));
        if (c.text != nullptr) {
            wchar_t text[64] = L"";
            GetWindowTextW(child, text, 64);
            if (c.id != 1005)
                EXPECT_STREQ(text, c.text);
        }
        LONG style = GetWindowLongW(child, GWL_STYLE);
        // An edit control trades WS_BORDER for the sunken client edge.
        if ((c.styles & WS_BORDER) && (GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
            style |= WS_BORDER;
        EXPECT_EQ(style & c.styles, c.styles);
        EXPECT_EQ(style & WS_CHILD, WS_CHILD);
        // Each of x, y, width and height is converted on its own, as the dialog manager does.
        RECT units = c.units;
        // Rounding makes the difference: with a horizontal base of 6, x 3 and width 15 become 5
        // and 23, which puts the edge at 28, while converting the edge 18 in one go would give 27.
        MapDialogRect(dialog, &units);
        RECT expected = {units.left, units.top, units.left + units.right, units.top + units.bottom};
        RECT actual;
        GetWindowRect(child, &actual);
        // GetWindowRect answers in screen coordinates; both corners are moved into the dialog's
        // client area, where the template's positions count.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_EQ(actual.left, expected.left);
        EXPECT_EQ(actual.top, expected.top);
        EXPECT_EQ(actual.right - actual.left, expected.right - expected.left);
        // The template height of a combo box concerns its drop-down list; the closed box takes its
        // height from the font.
        if (c.id != 1006)
            EXPECT_EQ(actual.bottom - actual.top, expected.bottom - expected.top);
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_EQ(child, nullptr) << "more controls than the template lists";

    // The protocol list: the five labels at their indices, the stored protocol selected.
    const wchar_t* labels[] = {L"Svpe (TCP)", L"HBC (TCP, - 1.0.4)", L"HBC (TCP, 1.0.5+)", L"HBC (Gecko, - 1.0.4)",
                               L"HBC (Gecko, 1.0.5+)"};
    ASSERT_EQ(SendMessageW(Item(IDC_PROTOCOL), CB_GETCOUNT, 0, 0), 5);
    for (int i = 0; i < 5; ++i) {
        wchar_t text[64];
        SendMessageW(Item(IDC_PROTOCOL), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, labels[i]);
    }
    // Nothing was stored, so index 2 is the default that LoadSettings supplies.
    EXPECT_EQ(SendMessageW(Item(IDC_PROTOCOL), CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(g_failureOwner, dialog);
}

TEST_F(MainDialogTest, OpensShowingTheStoredSettingsAndClosesStoringThemBack)
{
    TempFile file(RandomBytes(10));
    const std::wstring files[] = {file.Path(), file.Folder() + L"\\missing.dol"};
    // Six protocols, two addresses and two paths make 24 rounds of store, open and close. Protocol
    // 7 stands for a stored index that the list does not have.
    for (DWORD protocol : {0u, 1u, 2u, 3u, 4u, 7u}) {
        for (const wchar_t* ip : {L"", L"10.20.30.40"}) {
            for (const std::wstring& path : files) {
                SCOPED_TRACE("protocol " + std::to_string(protocol) + ", ip " + (*ip ? "set" : "blank") + ", " +
                             (path == files[0] ? "existing" : "missing") + " file");
                Store(path, ip, L"4321", L"-v \"a b\"", protocol);
                Open();
                EXPECT_EQ(Text(IDC_FILE), path);
                // Asked with IPM_ISBLANK because the text of a blank control cannot be told from a
                // typed 0.0.0.0.
                EXPECT_EQ(SendMessageW(Item(IDC_IP), IPM_ISBLANK, 0, 0) != 0, *ip == L'\0');
                if (*ip != L'\0')
                    EXPECT_EQ(Text(IDC_IP), ip);
                EXPECT_EQ(Text(IDC_PORT), L"4321");
                EXPECT_EQ(Text(IDC_ARGS), L"-v \"a b\"");
                bool listed = protocol <= 4;
                EXPECT_EQ(SendMessageW(Item(IDC_PROTOCOL), CB_GETCURSEL, 0, 0), listed ? LRESULT(protocol) : CB_ERR);

                // Protocol 7 is neither TCP nor Gecko: it disables address and port, yet Args
                // stays enabled, as only index 0 turns that off.
                bool tcp = protocol <= 2;
                bool gecko = protocol == 3 || protocol == 4;
                EXPECT_EQ(Enabled(IDC_ARGS), protocol != 0);
                EXPECT_EQ(Enabled(IDC_IP), tcp);
                EXPECT_EQ(Enabled(IDC_PORT), tcp);
                bool exists = path == files[0];
                // Protocol 7 comes under the stricter rule and needs an address as well. The port
                // is filled in each round, so it does not appear here.
                EXPECT_EQ(Enabled(IDC_SEND), gecko ? exists : exists && *ip != L'\0');

                CloseAndForget();
                EXPECT_EQ(StoredFile(), path);
                EXPECT_EQ(StoredText(L"Ip"), ip);
                EXPECT_EQ(StoredText(L"Port"), L"4321");
                EXPECT_EQ(StoredText(L"Args"), L"-v \"a b\"");
                // An index outside the list shows no selection, and no selection is stored as
                // 0xFFFFFFFF: still no protocol, as before.
                EXPECT_EQ(StoredProtocol(), listed ? protocol : 0xFFFFFFFFu);
            }
        }
    }
}

TEST_F(MainDialogTest, TheLongestValuesGoFromTheDialogThroughTheRegistryToTheWire)
{
    // A path of 259 characters: folders within the 247 a folder may have, then a long name.
    std::wstring folder = MakeTempFolder();
    std::wstring deep = folder;
    while (deep.size() < 200) {
        // Each step adds a separator and at most 60 letters, so no folder name gets too long and
        // the path ends at 200 or 201 characters.
        deep += L"\\" + std::wstring(std::min<size_t>(60, 200 - deep.size()), L'd');
        ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
    }
    // Takes off the folder, one separator and the four characters of the extension; a folder path
    // of 201 characters leaves 53 letters.
    std::wstring name = std::wstring(259 - deep.size() - 1 - 4, L'n') + L".dol";
    std::wstring path = deep + L"\\" + name;
    ASSERT_EQ(path.size(), 259u);
    std::vector<uint8_t> content = RandomBytes(5000);
    HANDLE created = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(created, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(created);

    // 15 characters, and still this machine: all of 127.0.0.0/8 is loopback.
    const std::wstring ip = L"127.100.100.123";
    LoopbackReceiver::Options options;
    // The same address as a number: 0x7F, 0x64, 0x64 and 0x7B are 127, 100, 100 and 123.
    options.address = 0x7F64647B;
    LoopbackReceiver receiver(options);
    // The leading zero brings a five-digit port to the six characters the edit accepts, without
    // changing its value.
    const std::wstring port = L"0" + std::to_wstring(receiver.Port());
    ASSERT_EQ(port.size(), 6u);
    // 1024 characters of words, the last one filling up to the limit.
    std::vector<std::string> words;
    std::string text;
    // Each word takes 8 characters and a space. The loop stops after 112 words at 1008 characters,
    // since another 18 would pass 1024, and the word added after it fills the remaining 16. That
    // makes 113 arguments.
    while (text.size() + 1 + 8 + 9 <= 1024) {
        words.push_back("w" + std::to_string(1000000 + words.size()));
        text += words.back() + " ";
    }
    words.push_back(std::string(1024 - text.size(), 'x'));
    text += words.back();
    const std::wstring args(text.begin(), text.end());
    ASSERT_EQ(args.size(), 1024u);

    Open();
    SetWindowTextW(Item(IDC_FILE), path.c_str());
    SetIp(ip.c_str());
    SetWindowTextW(Item(IDC_PORT), port.c_str());
    SetWindowTextW(Item(IDC_ARGS), args.c_str());
    SelectProtocol(1);
    CloseAndForget();
    EXPECT_EQ(StoredFile(), path);
    EXPECT_EQ(StoredText(L"Ip"), ip);
    EXPECT_EQ(StoredText(L"Port"), port);
    EXPECT_EQ(StoredText(L"Args"), args);

    // As the next start-up finds them.
    RegCloseKey(g_settingsKey);
    g_settingsKey = nullptr;
    LoadSettings();
    MessageBoxObserver boxes;
    EXPECT_TRUE(RunTransfer());
    EXPECT_TRUE(boxes.Boxes().empty());
    // The expected block is the file name followed by the words, each ended by a zero.
    std::string block(name.begin(), name.end());
    block += '\0';
    for (const std::string& word : words)
        block += word + '\0';
    const std::vector<uint8_t>& wire = receiver.Wait();
    ASSERT_GE(wire.size(), 12 + content.size() + block.size());
    EXPECT_EQ(wire[6] * 256u + wire[7], words.size()) << "the header counts the arguments";
    EXPECT_TRUE(std::equal(content.begin(), content.end(), wire.begin() + 12));
    std::string sent(wire.begin() + 12 + content.size(), wire.end());
    EXPECT_EQ(sent.substr(0, block.size()), block);
    // The 112 spaces of the text become terminators, the last word adds one more and the name
    // brings its own, hence the text, the name and two.
    EXPECT_EQ(sent.size(), args.size() + name.size() + 2) << "the block's length";
    RemoveFolder(folder);
}

TEST_F(MainDialogTest, SendFileFollowsTheAddressPortAndFileRules)
{
    TempFile file(RandomBytes(10));
    Open();
    // The third entry is a folder, which exists without being a file.
    const std::wstring files[] = {file.Path(), file.Folder() + L"\\missing.dol", file.Folder()};
    const wchar_t* ips[] = {L"", L"0.0.0.0", L"0.0.0.1", L"192.168.1.5"};
    const wchar_t* ports[] = {L"", L"4299"};
    for (int protocol = -1; protocol <= 4; ++protocol) {
        for (const auto& path : files) {
            for (const wchar_t* ip : ips) {
                for (const wchar_t* port : ports) {
                    // The file text is set last, so the evaluation it triggers sees the other
                    // three values of this round and not a mixture with the previous one.
                    SelectProtocol(protocol);
                    SetIp(ip);
                    SetWindowTextW(Item(IDC_PORT), port);
                    SetWindowTextW(Item(IDC_FILE), path.c_str()); // raises EN_CHANGE
                    Command(IDC_FILE, EN_CHANGE);
                    // The folder counts as existing, so it enables Send File! just as a file does.
                    bool exists = path != files[1];
                    // With no selection, index -1, the TCP rule applies: port and address are
                    // still required.
                    bool expected = (protocol == 3 || protocol == 4)
                                        ? exists
                                        : exists && *port != L'\0' && lstrcmpW(ip, L"") != 0 &&
                                              lstrcmpW(ip, L"0.0.0.0") != 0;
                    EXPECT_EQ(Enabled(IDC_SEND), expected)
                        << "protocol " << protocol << " ip " << testing::PrintToString(std::wstring(ip)) << " port "
                        << testing::PrintToString(std::wstring(port)) << " file "
                        << testing::PrintToString(path);
                }
            }
        }
    }
}

TEST_F(MainDialogTest, SwitchingTheProtocolAloneLeavesSendFileAsItWas)
{
    TempFile file(RandomBytes(10));
    Open();
    SetIp(L"");
    SetWindowTextW(Item(IDC_PORT), L"");
    SelectProtocol(3);
    SetWindowTextW(Item(IDC_FILE), file.Path().c_str());
    ASSERT_TRUE(Enabled(IDC_SEND));
    SelectProtocol(0);
    // Index 0 would need an address and a port, and both are blank, but the button keeps its state
    // until an edit reports a change, as the port does below.
    Command(IDC_PROTOCOL, CBN_SELCHANGE);
    EXPECT_TRUE(Enabled(IDC_SEND)) << "re-evaluated on a protocol change";
    Command(IDC_PORT, EN_CHANGE);
    EXPECT_FALSE(Enabled(IDC_SEND));
}

TEST_F(MainDialogTest, ProtocolControlsFollowTheSelectedIndex)
{
    Open();
    for (int protocol = -1; protocol <= 4; ++protocol) {
        SelectProtocol(protocol);
        Command(IDC_PROTOCOL, CBN_SELCHANGE);
        // No selection disables the address, the port and their labels, while Args stays enabled
        // because it depends on index 0 alone.
        bool tcp = protocol >= 0 && protocol < 3;
        EXPECT_EQ(Enabled(IDC_ARGS), protocol != 0) << protocol;
        for (int id : {IDC_PORT, IDC_IP, IDC_PORT_LABEL, IDC_IP_LABEL})
            EXPECT_EQ(Enabled(id), tcp) << "protocol " << protocol << " control " << id;
    }
}

TEST_F(MainDialogTest, StoredTextsAreShownWholeAndOnlyTypingIsLimited)
{
    // Nine characters, three more than may be typed. An edit's limit applies to typing and not to
    // text set by the program, so all nine must appear.
    CopyToField(Settings.port, kPortCapacity, L"123456789");
    CopyToField(Settings.ip, kIpCapacity, L"10.0.0.7");
    Settings.protocol = 9;
    Open();
    EXPECT_EQ(Text(IDC_PORT), L"123456789");
    EXPECT_EQ(SendMessageW(Item(IDC_PORT), EM_GETLIMITTEXT, 0, 0), 6);
    EXPECT_EQ(SendMessageW(Item(IDC_ARGS), EM_GETLIMITTEXT, 0, 0), 1024);
    EXPECT_GT(SendMessageW(Item(IDC_FILE), EM_GETLIMITTEXT, 0, 0), 259) << "the File edit has no limit of its own";
    DWORD address = 0;
    SendMessageW(Item(IDC_IP), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    EXPECT_EQ(address, static_cast<DWORD>(MAKEIPADDRESS(10, 0, 0, 7)));
    EXPECT_EQ(SendMessageW(Item(IDC_PROTOCOL), CB_GETCURSEL, 0, 0), CB_ERR) << "no selection for index 9";
    EXPECT_TRUE(Enabled(IDC_ARGS));
    EXPECT_FALSE(Enabled(IDC_IP));
}

TEST_F(MainDialogTest, CopyReadsEveryControlWithinItsField)
{
    Open();
    SetWindowTextW(Item(IDC_FILE), std::wstring(300, L'f').c_str());
    SetIp(L"1.2.3.4");
    SetWindowTextW(Item(IDC_PORT), L"99");
    SetWindowTextW(Item(IDC_ARGS), L"-x");
    SelectProtocol(0); // Args is disabled, and still copied
    Command(IDC_PROTOCOL, CBN_SELCHANGE);
    ASSERT_FALSE(Enabled(IDC_ARGS));
    CopyControlsToSettings();
    // Of the 300 letters 259 are kept; the terminator takes the last place of a field of 260.
    EXPECT_EQ(std::wstring(Settings.file), std::wstring(259, L'f'));
    EXPECT_STREQ(Settings.ip, L"1.2.3.4");
    EXPECT_STREQ(Settings.port, L"99");
    EXPECT_STREQ(Settings.args, L"-x");
    EXPECT_EQ(Settings.protocol, 0u);
    SelectProtocol(-1);
    CopyControlsToSettings();
    // CB_GETCURSEL answers -1 without a selection, which reads as 0xFFFFFFFF in an unsigned field.
    EXPECT_EQ(Settings.protocol, 0xFFFFFFFFu);

    // A blank control reads "0.0.0.0", yet no address was given; a typed 0.0.0.0 was.
    SetIp(L"");
    CopyControlsToSettings();
    EXPECT_STREQ(Settings.ip, L"");
    SetIp(L"0.0.0.0");
    CopyControlsToSettings();
    EXPECT_STREQ(Settings.ip, L"0.0.0.0");
}

TEST_F(MainDialogTest, TypingAnAddressReevaluatesSendFile)
{
    TempFile file(RandomBytes(10));
    Open();
    SelectProtocol(2);
    SetIp(L"");
    SetWindowTextW(Item(IDC_PORT), L"4299");
    SetWindowTextW(Item(IDC_FILE), file.Path().c_str());
    ASSERT_FALSE(Enabled(IDC_SEND));
    // Keys into the control's first field, as a user types them.
    HWND field = GetWindow(Item(IDC_IP), GW_CHILD);
    ASSERT_NE(field, nullptr);
    SendMessageW(field, WM_CHAR, L'7', 0);
    EXPECT_TRUE(Enabled(IDC_SEND)) << "the control's EN_CHANGE must re-evaluate Send File!";
    // Backspace empties the only filled field, so the control is blank again and the button must
    // follow.
    SendMessageW(field, WM_CHAR, VK_BACK, 0);
    EXPECT_FALSE(Enabled(IDC_SEND));
}

// A drop handle as the shell makes one, for the given paths.
HDROP MakeDrop(const std::vector<std::wstring>& paths)
{
    // Starts at one for the extra zero that ends the list; each path then adds its characters and
    // its own terminator.
    size_t chars = 1;
    for (const auto& p : paths)
        chars += p.size() + 1;
    // GHND clears the memory, so the terminators are already there and only the characters need
    // copying.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto files = static_cast<DROPFILES*>(GlobalLock(memory));
    // The offset from the start of the block to the first path, which follows the header directly.
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    auto out = reinterpret_cast<wchar_t*>(files + 1);
    for (const auto& p : paths) {
        CopyMemory(out, p.c_str(), p.size() * sizeof(wchar_t));
        out += p.size() + 1;
    }
    GlobalUnlock(memory);
    // The block now belongs to whoever handles WM_DROPFILES, which has to release it with
    // DragFinish; the caller must not free it.
    return static_cast<HDROP>(memory);
}

TEST_F(MainDialogTest, DroppingTakesTheFirstWholePathOnly)
{
    TempFile first(RandomBytes(10), L"first.dol");
    TempFile second(RandomBytes(10), L"second.dol");
    Open();
    // Protocol 4 asks for nothing but an existing file, so the dropped path alone decides whether
    // the button is enabled.
    SelectProtocol(4);
    Command(IDC_FILE, EN_CHANGE);
    ASSERT_FALSE(Enabled(IDC_SEND));
    SendMessageW(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({first.Path(), second.Path()})), 0);
    EXPECT_EQ(Text(IDC_FILE), first.Path());
    EXPECT_TRUE(Enabled(IDC_SEND)) << "the new text re-evaluates Send File!";

    // 3, 300 and 4 characters make 307, well over the 259 that the field can hold.
    std::wstring tooLong = L"C:\\" + std::wstring(300, L'x') + L".dol";
    SendMessageW(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({tooLong})), 0);
    EXPECT_EQ(Text(IDC_FILE), first.Path()) << "a path longer than the field is never cut";
}

TEST_F(MainDialogTest, TheWindowAcceptsDropsAndGivesEachDropBack)
{
    TempFile file(RandomBytes(10));
    Open();
    // What Windows looks at before it offers a drop from Explorer to a window.
    EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    // Long paths make a lost block stand out: thirty of about 8 KB would come to some 240 KB,
    // against the 16 KB passed below.
    std::vector<std::wstring> paths(20, file.Folder() + L"\\" + std::wstring(200, L'p') + L".dol");
    paths[0] = file.Path();
    auto drop = [&] {
        SendMessageW(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(paths)), 0);
        return true;
    };
    // Each drop holds about 8 KB.
    EXPECT_EQ(WhatRepeatingKeeps(drop, 30, 16 << 10), "");
    EXPECT_EQ(Text(IDC_FILE), file.Path());
}

TEST_F(MainDialogTest, EnterAndEscapeNeitherSendNorClose)
{
    TempFile file(RandomBytes(10));
    LoopbackReceiver receiver;
    // A complete job with a listening receiver, so if one of these messages started a transfer,
    // the receiver would count a connection.
    UseTransfer(file.Path(), 0, receiver.Port());
    Open();
    // The dialog manager turns Enter and Escape into these two commands even though the template
    // has no such buttons.
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    // FALSE says that the session is not ending after all, so the dialog has to stay open and save
    // nothing.
    SendMessageW(dialog, WM_ENDSESSION, FALSE, 0);
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(g_failureOwner, dialog);
    receiver.Wait();
    EXPECT_EQ(receiver.Accepted(), 0);
    EXPECT_EQ(StoredFile(), L"") << "nothing was saved";
}

TEST_F(MainDialogTest, CloseAndEndOfSessionCopySaveAndEnd)
{
    for (UINT message : {static_cast<UINT>(WM_CLOSE), static_cast<UINT>(WM_ENDSESSION)}) {
        // The first round has saved its settings, so the second needs a removed key and fresh
        // defaults.
        SetUp();
        Open();
        SetWindowTextW(Item(IDC_FILE), L"C:\\closing.dol");
        // Called directly to see the procedure's own return value. The TRUE in wParam tells
        // WM_ENDSESSION that the session really ends.
        EXPECT_EQ(MainDialogProc(dialog, message, TRUE, 0), TRUE);
        EXPECT_FALSE(IsWindowVisible(dialog)) << "the dialog ended";
        EXPECT_EQ(g_failureOwner, nullptr);
        EXPECT_EQ(StoredFile(), L"C:\\closing.dol");
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

// A close that arrives while a box runs its own message loop (a session ending, a close
// from the taskbar) must neither save again nor report a failure that did not happen.
LSTATUS WINAPI FailIpWrite(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD bytes)
{
    // Only this value is refused. The others go to the real registry, so what was written before
    // it stays stored and shows how far the save got.
    if (lstrcmpW(name, L"Ip") == 0)
        return ERROR_ACCESS_DENIED;
    return RegSetValueExW(key, name, reserved, type, data, bytes);
}

TEST_F(MainDialogTest, ACloseWhileABoxIsUpSavesOnceAndReportsNothingFalse)
{
    enum Box { TransferFailure, SaveFailure };
    struct Case {
        Box box;
        // WM_CLOSE messages posted while the first box is up.
        int closesWhileShown;
        std::vector<std::wstring> boxes;
    };
    // The save failure is forced at "Ip", written after "Port" and before "File".
    const Case cases[] = {
        {TransferFailure, 1, {kConnectFailed}},
        {TransferFailure, 2, {kConnectFailed}},
        {SaveFailure, 0, {kSaveFailed}},
        {SaveFailure, 1, {kSaveFailed}},
    };
    for (const Case& c : cases) {
        // The save failure is itself brought about by a WM_CLOSE, so its label counts one more
        // than the closes posted during the box.
        SCOPED_TRACE((c.box == TransferFailure ? "transfer failure box, closes: " : "save failure box, closes: ") +
                     std::to_string(c.closesWhileShown + (c.box == SaveFailure ? 1 : 0)));
        SetUp();
        RefusingPort refusing;
        Open();
        SelectProtocol(0);
        SetIp(L"127.0.0.1");
        SetWindowTextW(Item(IDC_PORT), std::to_wstring(refusing.Port()).c_str());
        SetWindowTextW(Item(IDC_FILE), L"C:\\closing.dol");
        const std::wstring port = std::to_wstring(refusing.Port());
        // A countdown shared by all boxes of the case: the closes are posted at the first one, so
        // a second box would not set off more.
        int closes = c.closesWhileShown;
        MessageBoxObserver boxes([&](const ObservedBox&) {
            // Delivered by the box's own message loop, before it is answered.
            for (; closes > 0; --closes)
                PostMessageW(dialog, WM_CLOSE, 0, 0);
        });
        if (c.box == TransferFailure) {
            TempFile file(RandomBytes(10));
            SetWindowTextW(Item(IDC_FILE), file.Path().c_str());
            // Returns only after the box has been answered, and its message loop has by then
            // delivered the posted closes. With two of them, the second must find nothing left to
            // save.
            Command(IDC_SEND, BN_CLICKED);
            // The stored file is the one in the control when the close came.
            EXPECT_EQ(StoredFile(), file.Path());
        } else {
            // Replaced only after Open and put back right after the close, so that one save alone
            // meets the failure.
            g_registryCalls.setValue = FailIpWrite;
            MainDialogProc(dialog, WM_CLOSE, 0, 0);
            g_registryCalls = kPlatformRegistryCalls;
            EXPECT_EQ(StoredFile(), L"") << "the save stopped at the failed write";
        }
        std::vector<std::wstring> shown;
        for (const auto& box : boxes.Boxes())
            shown.push_back(box.text);
        EXPECT_EQ(shown, c.boxes);
        // Holds in each case: the transfer cases save everything, and the failed save has already
        // written the port when it stops.
        EXPECT_EQ(StoredText(L"Port"), port);
        EXPECT_FALSE(IsWindowVisible(dialog)) << "the dialog ended";
        EXPECT_EQ(g_failureOwner, nullptr);
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

TEST_F(MainDialogTest, SendFileRunsATransferAndShowsOnlyFailures)
{
    std::vector<uint8_t> content = RandomBytes(3000);
    TempFile file(content);
    LoopbackReceiver receiver;
    UseTransfer(file.Path(), 0, receiver.Port());
    Open();
    {
        // Ends with this block, so that the second observer alone sees the boxes of the failing
        // transfer.
        MessageBoxObserver boxes;
        Command(IDC_SEND, BN_CLICKED);
        EXPECT_TRUE(boxes.Boxes().empty());
    }
    EXPECT_EQ(receiver.Wait().size(), 4 + content.size());

    RefusingPort refusing;
    // Only the control is changed and not Settings, so the connect failure shows that Send File!
    // copies the controls before it starts.
    SetWindowTextW(Item(IDC_PORT), std::to_wstring(refusing.Port()).c_str());
    MessageBoxObserver boxes;
    Command(IDC_SEND, BN_CLICKED);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, kConnectFailed);
    EXPECT_EQ(boxes.Boxes()[0].owner, dialog);
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(StoredFile(), L"") << "sending saves nothing";
}

// Globals, as the replaced function is a plain pointer and receives no context of its own.
OPENFILENAMEW g_seen;
std::wstring g_seenFile;
std::wstring g_seenFilter;
BOOL g_browseResult;

// Takes the place of the system's file dialog. It copies the record and its texts, since the
// pointers may not outlive the call, and then answers as g_browseResult says, writing a path only
// on success.
BOOL WINAPI FakeOpenFileName(LPOPENFILENAMEW record)
{
    g_seen = *record;
    g_seenFile = record->lpstrFile;
    // Copied by length, because the filter list separates its entries with zeros and an ordinary
    // string copy would end at the first.
    g_seenFilter.assign(record->lpstrFilter, 100);
    if (g_browseResult)
        lstrcpyW(record->lpstrFile, L"C:\\chosen\\app.elf");
    return g_browseResult;
}

TEST_F(MainDialogTest, BrowseOffersTheFiltersAndTakesOnlyAChosenPath)
{
    // Loaded before the pointer is saved and replaced, so that the real function is in the table
    // for TearDown to get back.
    ASSERT_TRUE(LoadBrowseCall());
    realOpenFileName = g_dialogCalls.getOpenFileName;
    g_dialogCalls.getOpenFileName = FakeOpenFileName;
    Open();
    SetWindowTextW(Item(IDC_FILE), L"C:\\before.dol");
    // FALSE is the answer of a cancelled dialog, which has to leave the text as it was.
    g_browseResult = FALSE;
    Command(IDC_BROWSE, BN_CLICKED);
    EXPECT_EQ(Text(IDC_FILE), L"C:\\before.dol");

    EXPECT_EQ(g_seen.lStructSize, sizeof(OPENFILENAMEW));
#ifndef _WIN64
    EXPECT_EQ(g_seen.lStructSize, 88u);
#endif
    EXPECT_EQ(g_seen.hwndOwner, dialog);
    EXPECT_EQ(g_seen.nFilterIndex, 1u);
    EXPECT_EQ(g_seen.nMaxFile, 260u);
    EXPECT_EQ(g_seen.Flags, 0x1804u);
    EXPECT_EQ(g_seenFile, L"C:\\before.dol");
    EXPECT_EQ(g_seen.lpstrTitle, nullptr);
    EXPECT_EQ(g_seen.lpstrInitialDir, nullptr);
    EXPECT_EQ(g_seen.lpstrDefExt, nullptr);
    EXPECT_EQ(g_seen.lpstrFileTitle, nullptr);
    EXPECT_EQ(g_seen.lpstrCustomFilter, nullptr);
    EXPECT_EQ(g_seen.FlagsEx, 0u);
    const wchar_t pairs[] = L"DOL, ELF and ZIP files\0*.DOL;*.ELF;*.ZIP\0DOL files \0*.DOL\0ELF files\0*.ELF\0"
                            L"ZIP files\0*.ZIP\0";
    // sizeof also counts the literal's own closing zero, so the double zero that ends the list is
    // compared too, 91 characters in all.
    EXPECT_EQ(g_seenFilter.substr(0, sizeof pairs / sizeof(wchar_t)), std::wstring(pairs, sizeof pairs / sizeof(wchar_t)));

    g_browseResult = TRUE;
    Command(IDC_BROWSE, BN_CLICKED);
    EXPECT_EQ(Text(IDC_FILE), L"C:\\chosen\\app.elf");
}

TEST(DialogLibraries, LoadFromTheSystemWithOrWithoutTheSearchFlags)
{
    // Quoted, since the folder may contain spaces and would otherwise be split on the command
    // line.
    const std::wstring probe = L"\"" + TestProgramFolder() + L"\\dialog_probe.exe\"";
    EXPECT_EQ(RunToExit(probe), 0u) << "where LOAD_LIBRARY_SEARCH_SYSTEM32 is known";
    EXPECT_EQ(RunToExit(probe + L" --windows7"), 0u) << "Windows 7 without KB2533623";
}

} // namespace
