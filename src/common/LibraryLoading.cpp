#include "common/LibraryLoading.h"

#include <new>

namespace {

// Long enough for any path the platform can name.
constexpr DWORD kPathRoom = 32768;

bool KernelExportsAddDllDirectory()
{
    // The documented test: kernel32 exports AddDllDirectory exactly where the
    // LOAD_LIBRARY_SEARCH_* flags are understood.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel != nullptr && GetProcAddress(kernel, "AddDllDirectory") != nullptr;
}

bool RedirectedByManifest(const wchar_t* name)
{
    ACTCTX_SECTION_KEYED_DATA data{};
    data.cbSize = sizeof data;
    return FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, name, &data) != FALSE;
}

bool FolderFromPath(wchar_t* path, DWORD length)
{
    for (DWORD i = length; i > 0; --i) {
        if (path[i - 1] == L'\\' || path[i - 1] == L'/') {
            path[i - 1] = L'\0';
            return i > 1;
        }
    }
    return false;
}

} // namespace

const LoaderCalls kPlatformLoaderCalls = {KernelExportsAddDllDirectory, LoadLibraryExW};
LoaderCalls g_loaderCalls = kPlatformLoaderCalls;

HMODULE LoadLibraryFromFolder(const wchar_t* folder, const wchar_t* name)
{
    int folderLength = lstrlenW(folder);
    int nameLength = lstrlenW(name);
    if (folderLength == 0 || static_cast<DWORD>(folderLength + 1 + nameLength) >= kPathRoom)
        return nullptr;
    auto path = new (std::nothrow) wchar_t[kPathRoom];
    if (path == nullptr)
        return nullptr;
    lstrcpyW(path, folder);
    path[folderLength] = L'\\';
    lstrcpyW(path + folderLength + 1, name);
    HMODULE library = g_loaderCalls.loadLibraryEx(path, nullptr, 0);
    delete[] path;
    return library;
}

bool GetProgramFolder(wchar_t* folder, DWORD room)
{
    DWORD n = GetModuleFileNameW(nullptr, folder, room);
    // A full buffer means the path was cut.
    return n != 0 && n < room && FolderFromPath(folder, n);
}

bool GetSystemFolder(wchar_t* folder, DWORD room)
{
    UINT n = GetSystemDirectoryW(folder, room);
    return n != 0 && n < room;
}

HMODULE LoadSystemLibrary(const wchar_t* name)
{
    if (g_loaderCalls.searchFlagsSupported())
        return g_loaderCalls.loadLibraryEx(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // The side-by-side store answers a load by name before any folder is searched; a full
    // path would bypass it and give the old comctl32.
    if (RedirectedByManifest(name))
        return g_loaderCalls.loadLibraryEx(name, nullptr, 0);
    wchar_t folder[MAX_PATH];
    if (!GetSystemFolder(folder, MAX_PATH))
        return nullptr;
    return LoadLibraryFromFolder(folder, name);
}
