#include "app/Startup.h"

#include <cwchar>

#include "app/CommandLine.h"
#include "app/PathNames.h"
#include "common/Display.h"
#include "common/ShowError.h"
#include "common/Settings.h"
#include "settings/SettingsStore.h"
#include "transfer/ProtocolTable.h"
#include "transfer/TransferJob.h"
#include "ui/DialogLibraries.h"
#include "ui/MainDialog.h"
#include "ui/resource.h"

int(WINAPI* g_startSockets)(WORD, LPWSADATA) = WSAStartup;
void(WINAPI* g_pause)(DWORD) = Sleep;

const wchar_t* const kAddressMissing = L"The IP address is not yet set, here, have the GUI";
const wchar_t* const kOneFileAtATime =
    L"Brantle sends one file at a time. Choose one file and send it, then the next.";
// One literal, so that the guide's table can be checked against it.
const wchar_t* const kUnknownWord =
    L"Brantle does not know this word of its command line: it is none of /file, /send and /noshow, and no file that Brantle can find. Nothing was sent.";

namespace {

const wchar_t* const kWinsockFailed = L"Winsock could not be initalized";

// An index outside the table is tried as the TCP protocols are: the transfer job refuses it.
bool NeedsAddress(DWORD index)
{
    const ProtocolRow* protocol = FindProtocol(index);
    return protocol == nullptr || protocol->NeedsAddress();
}

// Runs what the command line asks for; true when the dialog is to follow.
bool RunCommandLine(const wchar_t* text)
{
    CommandLine line = ParseCommandLine(text);
    bool show = !line.noShow;
    if (!line.fileGiven) {
        BareFiles files = FindBareFiles(text);
        if (files.count > 1) {
            // Several files chosen for Send To: none is sent or stored, and the window shows.
            ShowBox(nullptr, kOneFileAtATime, L"One file at a time", MB_OK | MB_ICONINFORMATION);
            return true;
        }
        if (files.unknown[0] != L'\0') {
            // Never the stored file in place of one the line meant; the window shows.
            static wchar_t shown[512 + kFileCapacity];
            _snwprintf(shown, sizeof(shown) / sizeof(shown[0]) - 1, L"%ls\n\n%ls", kUnknownWord, files.unknown);
            ShowBox(nullptr, shown, L"Not a switch or a file", MB_OK | MB_ICONINFORMATION);
            return true;
        }
        if (files.count == 1) {
            line.fileGiven = true;
            CopyToField(line.file, kFileCapacity, files.first);
        }
    }
    if (line.fileGiven) {
        MakeLongName(line.file, kFileCapacity);
        CopyToField(Settings.file, kFileCapacity, line.file);
    }
    if (!line.send)
        return show;
    if (Settings.ip[0] == L'\0' && NeedsAddress(Settings.protocol)) {
        ShowBox(nullptr, kAddressMissing, L"A bit too early", MB_OK | MB_ICONINFORMATION);
        return true;
    }
    if (RunTransfer() && !show) {
        // A short pause after a silent success.
        g_pause(1000);
        return false;
    }
    return true;
}

} // namespace

int RunBrantle(HINSTANCE instance, const wchar_t* commandLine)
{
    WSADATA data;
    if (g_startSockets(MAKEWORD(2, 2), &data) != 0) {
        ShowBox(nullptr, kWinsockFailed, L"Aw crap", MB_OK);
        return 1;
    }
    LoadSettings();
    bool showDialog = commandLine == nullptr || commandLine[0] == L'\0' || RunCommandLine(commandLine);
    // A dialog nobody can see would wait for ever.
    if (showDialog && CanShowWindows()) {
        // A dialog that cannot be created is not reported.
        if (LoadDialogLibraries())
            DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialogProc, 0);
    }
    WSACleanup();
    return 0;
}
