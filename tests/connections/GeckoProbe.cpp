// Tries to load the D2XX library the way the USB Gecko connection does, and says whether
// it could and from where: exit code 0 when loaded (its path on standard output), 4 when
// it came from the current directory, 3 when refused.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "connections/ComConnection.h"

namespace {

bool InFolder(const wchar_t* path, const wchar_t* folder)
{
    int length = lstrlenW(folder);
    return CompareStringOrdinal(path, length, folder, length, TRUE) == CSTR_EQUAL && path[length] == L'\\' &&
           wcschr(path + length + 1, L'\\') == nullptr;
}

} // namespace

int wmain()
{
    try {
        CComConnection connection;
        wchar_t path[MAX_PATH] = L"";
        wchar_t current[MAX_PATH] = L"";
        GetModuleFileNameW(GetModuleHandleW(L"ftd2xx.dll"), path, MAX_PATH);
        GetCurrentDirectoryW(MAX_PATH, current);
        wprintf(L"%ls\n", path);
        return InFolder(path, current) ? 4 : 0;
    } catch (const wchar_t* message) {
        fwprintf(stderr, L"%ls\n", message);
        return 3;
    }
}
