// Loads the dialog's libraries as the program does, in a process that has mapped none of
// them, opens the real dialog and checks that the IP address control works. With
// "--windows7" the loader plays a Windows 7 without update KB2533623. Either way no library
// may come from anywhere but the system folder (or, for comctl32, the side-by-side store).
// Exit code 0 when all is well; otherwise the number of the step that failed.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>

#include "common/LibraryLoading.h"
#include "common/Settings.h"
#include "ui/DialogLibraries.h"
#include "ui/MainDialog.h"
#include "ui/resource.h"

namespace {

int g_flaggedLoads;
bool g_windows7;
// A load that could search more than the system folder: a bare name that no manifest
// redirects, loaded without LOAD_LIBRARY_SEARCH_SYSTEM32.
wchar_t g_searchedLoad[MAX_PATH];

bool NoSearchFlags()
{
    return false;
}

bool FromTheSystemOnly(LPCWSTR name, DWORD flags)
{
    if (flags & LOAD_LIBRARY_SEARCH_SYSTEM32)
        return true;
    if (lstrcmpiW(name, L"comctl32.dll") == 0)
        return true; // the side-by-side store answers it, as the manifest asks
    wchar_t system[MAX_PATH];
    UINT length = GetSystemDirectoryW(system, MAX_PATH);
    return length > 0 && CompareStringOrdinal(name, length, system, length, TRUE) == CSTR_EQUAL &&
           name[length] == L'\\';
}

// Records how each library was asked for; as Windows 7 without KB2533623 it also refuses
// the search flags.
HMODULE WINAPI RecordingLoad(LPCWSTR name, HANDLE file, DWORD flags)
{
    constexpr DWORD kSearchFlags = 0x0000FF00;
    if (g_windows7 && (flags & kSearchFlags)) {
        ++g_flaggedLoads;
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!FromTheSystemOnly(name, flags) && g_searchedLoad[0] == L'\0')
        lstrcpynW(g_searchedLoad, name, MAX_PATH);
    return LoadLibraryExW(name, file, flags);
}

int Fail(int step, const char* what)
{
    fprintf(stderr, "dialog probe: %s\n", what);
    return step;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    g_windows7 = argc > 1 && lstrcmpW(argv[1], L"--windows7") == 0;
    g_loaderCalls = LoaderCalls{g_windows7 ? NoSearchFlags : kPlatformLoaderCalls.searchFlagsSupported, RecordingLoad};
    if (GetModuleHandleW(L"comctl32.dll") != nullptr)
        return Fail(1, "comctl32 was mapped before the dialog was asked for");
    if (!LoadDialogLibraries())
        return Fail(2, "the dialog's libraries did not load");
    if (g_flaggedLoads != 0)
        return Fail(3, "a flagged load was tried where the flags are not known");

    // Version 6, as the manifest asks, comes from the side-by-side store; the system
    // folder holds version 5. (Wine's copy there reports 5.81 all the same.)
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(GetModuleHandleW(L"comctl32.dll"), path, MAX_PATH);
    CharLowerW(path);
    if (wcsstr(path, L"\\winsxs\\") == nullptr || wcsstr(path, L"common-controls") == nullptr) {
        fprintf(stderr, "dialog probe: comctl32 from %ls\n", path);
        return Fail(4, "comctl32 is not the side-by-side version 6");
    }

    // The file dialog's library comes only with Browse.
    if (GetModuleHandleW(L"comdlg32.dll") != nullptr)
        return Fail(7, "comdlg32 was mapped before Browse");
    if (!LoadBrowseCall() || GetModuleHandleW(L"comdlg32.dll") == nullptr)
        return Fail(8, "comdlg32 did not load for Browse");
    if (g_searchedLoad[0] != L'\0') {
        fprintf(stderr, "dialog probe: %ls was loaded by a search\n", g_searchedLoad);
        return Fail(9, "a library was loaded from somewhere other than the system folder");
    }

    ResetSettings();
    CopyToField(Settings.ip, kIpCapacity, L"192.168.1.20");
    HWND dialog =
        CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialogProc, 0);
    if (dialog == nullptr)
        return Fail(5, "the dialog was not created");
    DWORD address = 0;
    SendMessageW(GetDlgItem(dialog, IDC_IP), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    DestroyWindow(dialog);
    if (address != static_cast<DWORD>(MAKEIPADDRESS(192, 168, 1, 20)))
        return Fail(6, "the IP address control does not hold the address");
    return 0;
}
