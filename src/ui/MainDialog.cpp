#include "ui/MainDialog.h"

#include <commctrl.h>
#include <shellapi.h>

#include "common/Settings.h"
#include "common/ShowError.h"
#include "settings/SettingsStore.h"
#include "transfer/ProtocolTable.h"
#include "transfer/TransferJob.h"
#include "ui/DialogLibraries.h"
#include "ui/IpControl.h"
#include "ui/resource.h"

namespace {

// Description and pattern pairs, each zero-ended, then one more zero.
const wchar_t kBrowseFilter[] = L"DOL, ELF and ZIP files\0*.DOL;*.ELF;*.ZIP\0"
                                L"DOL files \0*.DOL\0"
                                L"ELF files\0*.ELF\0"
                                L"ZIP files\0*.ZIP\0";

HWND g_fileEdit;
HWND g_ipControl;
HWND g_portEdit;
HWND g_protocolList;
HWND g_sendButton;
HWND g_argsEdit;
HWND g_ipLabel;
HWND g_portLabel;
// Set once the close handler has begun: a close that arrives while one of its boxes (or a
// transfer's) runs its own message loop must not save a second time.
bool g_closing;

// CB_GETCURSEL gives -1 for no selection, which becomes 0xFFFFFFFF.
DWORD SelectedProtocol()
{
    return static_cast<DWORD>(SendMessageW(g_protocolList, CB_GETCURSEL, 0, 0));
}

void ReadControl(HWND control, wchar_t* field, int capacity)
{
    field[0] = L'\0';
    GetWindowTextW(control, field, capacity);
    field[capacity - 1] = L'\0';
}

void LookUpControls(HWND dialog)
{
    g_fileEdit = GetDlgItem(dialog, IDC_FILE);
    g_ipControl = GetDlgItem(dialog, IDC_IP);
    g_portEdit = GetDlgItem(dialog, IDC_PORT);
    g_protocolList = GetDlgItem(dialog, IDC_PROTOCOL);
    g_sendButton = GetDlgItem(dialog, IDC_SEND);
    g_argsEdit = GetDlgItem(dialog, IDC_ARGS);
    g_ipLabel = GetDlgItem(dialog, IDC_IP_LABEL);
    g_portLabel = GetDlgItem(dialog, IDC_PORT_LABEL);
}

// No selection enables Args and turns the address controls off.
void UpdateProtocolControls()
{
    const ProtocolRow* protocol = FindProtocol(SelectedProtocol());
    EnableWindow(g_argsEdit, protocol == nullptr || protocol->CarriesArgs());
    BOOL tcp = protocol != nullptr && protocol->NeedsAddress();
    EnableWindow(g_portEdit, tcp);
    EnableWindow(g_ipControl, tcp);
    EnableWindow(g_portLabel, tcp);
    EnableWindow(g_ipLabel, tcp);
}

void UpdateSendButton()
{
    wchar_t file[kFileCapacity];
    ReadControl(g_fileEdit, file, kFileCapacity);
    const ProtocolRow* protocol = FindProtocol(SelectedProtocol());
    bool enable;
    // With no selection, the rule of the TCP protocols.
    if (protocol != nullptr && !protocol->NeedsAddress()) {
        enable = g_dialogCalls.pathFileExists(file) != FALSE;
    } else {
        DWORD address = 0;
        SendMessageW(g_ipControl, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
        enable = address != 0 && GetWindowTextLengthW(g_portEdit) != 0 && g_dialogCalls.pathFileExists(file) != FALSE;
    }
    EnableWindow(g_sendButton, enable);
}

void InitDialog(HWND dialog)
{
    g_closing = false;
    LookUpControls(dialog);
    SetWindowTextW(g_portEdit, Settings.port);
    SetIpControlText(g_ipControl, Settings.ip);
    SetWindowTextW(g_fileEdit, Settings.file);
    SetWindowTextW(g_argsEdit, Settings.args);
    for (unsigned i = 0; i < kProtocolCount; ++i)
        SendMessageW(g_protocolList, CB_INSERTSTRING, i, reinterpret_cast<LPARAM>(kProtocols[i].label));
    // An index outside the list leaves it with no selection.
    SendMessageW(g_protocolList, CB_SETCURSEL, static_cast<WPARAM>(static_cast<int>(Settings.protocol)), 0);
    g_dialogCalls.dragAcceptFiles(dialog, TRUE);
    g_failureOwner = dialog;
    UpdateSendButton();
    UpdateProtocolControls();
    // Only typing is limited; the texts set above are shown whole.
    SendMessageW(g_portEdit, EM_LIMITTEXT, 6, 0);
    SendMessageW(g_argsEdit, EM_LIMITTEXT, 1024, 0);
}

void Browse(HWND dialog)
{
    wchar_t path[kFileCapacity];
    ReadControl(g_fileEdit, path, kFileCapacity);
    OPENFILENAMEW record{};
    record.lStructSize = sizeof record;
    record.hwndOwner = dialog;
    record.lpstrFilter = kBrowseFilter;
    record.nFilterIndex = 1;
    record.lpstrFile = path;
    record.nMaxFile = kFileCapacity;
    record.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    // A path too long for the buffer makes the call fail, so only whole paths arrive.
    if (LoadBrowseCall() && g_dialogCalls.getOpenFileName(&record))
        SetWindowTextW(g_fileEdit, path);
}

void DropFiles(HDROP drop)
{
    // Only the first item; one too long for the field is refused rather than cut.
    UINT length = g_dialogCalls.dragQueryFile(drop, 0, nullptr, 0);
    if (length != 0 && length < static_cast<UINT>(kFileCapacity)) {
        wchar_t path[kFileCapacity];
        if (g_dialogCalls.dragQueryFile(drop, 0, path, kFileCapacity) == length)
            SetWindowTextW(g_fileEdit, path);
    }
    g_dialogCalls.dragFinish(drop);
}

void OnCommand(HWND dialog, WORD control, WORD notification)
{
    switch (control) {
    case IDC_BROWSE:
        Browse(dialog);
        UpdateSendButton();
        break;
    case IDC_SEND:
        CopyControlsToSettings();
        RunTransfer();
        break;
    case IDC_FILE:
    case IDC_PORT:
    case IDC_IP:
        if (notification == EN_CHANGE)
            UpdateSendButton();
        break;
    case IDC_PROTOCOL:
        if (notification == CBN_SELCHANGE)
            UpdateProtocolControls();
        break;
    default:
        // IDOK and IDCANCEL too: Enter and Escape neither send nor close.
        break;
    }
}

void Close(HWND dialog, WPARAM wParam)
{
    if (g_closing)
        return;
    g_closing = true;
    CopyControlsToSettings();
    SaveSettings();
    EndDialog(dialog, LOWORD(wParam));
    g_failureOwner = nullptr;
}

} // namespace

void CopyControlsToSettings()
{
    ReadControl(g_fileEdit, Settings.file, kFileCapacity);
    // A blank control reads back as "0.0.0.0"; stored so, it would hide that no address
    // was ever given.
    if (SendMessageW(g_ipControl, IPM_ISBLANK, 0, 0) != 0)
        Settings.ip[0] = L'\0';
    else
        ReadControl(g_ipControl, Settings.ip, kIpCapacity);
    ReadControl(g_portEdit, Settings.port, kPortCapacity);
    ReadControl(g_argsEdit, Settings.args, kArgsCapacity);
    Settings.protocol = SelectedProtocol();
}


INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        InitDialog(dialog);
        return FALSE; // no default focus
    case WM_COMMAND:
        OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
        return FALSE;
    case WM_DROPFILES:
        DropFiles(reinterpret_cast<HDROP>(wParam));
        return FALSE;
    case WM_CLOSE:
        Close(dialog, wParam);
        return TRUE;
    case WM_ENDSESSION:
        if (wParam == FALSE)
            return FALSE;
        Close(dialog, wParam);
        return TRUE;
    default:
        return FALSE;
    }
}
