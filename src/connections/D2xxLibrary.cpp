#include "connections/D2xxLibrary.h"

#include <string>

namespace {

std::wstring FolderOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring ProgramFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0)
            return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            return FolderOf(path);
        }
        path.resize(path.size() * 2);
    }
}

std::wstring SystemFolder()
{
    wchar_t folder[MAX_PATH];
    UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    return (n == 0 || n >= MAX_PATH) ? std::wstring() : std::wstring(folder, n);
}

HMODULE LoadFromFolder(const std::wstring& folder)
{
    if (folder.empty())
        return nullptr;
    // A full path, so the plain search (which includes the current directory, often a
    // download folder) never comes into play.
    std::wstring path = folder + L"\\ftd2xx.dll";
    return LoadLibraryW(path.c_str());
}

} // namespace

bool LoadD2xxLibrary(D2xxEntryPoints* entryPoints)
{
    HMODULE library = LoadFromFolder(ProgramFolder());
    if (library == nullptr)
        library = LoadFromFolder(SystemFolder());
    if (library == nullptr)
        return false;

    auto open = reinterpret_cast<FtOpenCall>(reinterpret_cast<void*>(GetProcAddress(library, "FT_Open")));
    auto getPort = reinterpret_cast<FtGetComPortNumberCall>(
        reinterpret_cast<void*>(GetProcAddress(library, "FT_GetComPortNumber")));
    auto close = reinterpret_cast<FtCloseCall>(reinterpret_cast<void*>(GetProcAddress(library, "FT_Close")));
    if (open == nullptr || getPort == nullptr || close == nullptr) {
        FreeLibrary(library);
        return false;
    }
    *entryPoints = D2xxEntryPoints{library, open, getPort, close};
    return true;
}
