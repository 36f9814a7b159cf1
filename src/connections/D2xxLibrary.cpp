/*
 * Loads the D2XX library by full path and resolves its three calls, filling the caller's table
 * only when all are found; on failure the table is left untouched.
 */
#include "connections/D2xxLibrary.h"

#include <new>

#include "common/LibraryLoading.h"

namespace {

constexpr const wchar_t* kD2xxName = L"ftd2xx.dll";

// Beside the program, then in the system folder: never the current directory, which is
// often a download folder.
HMODULE LoadD2xx()
{
    constexpr DWORD kRoom = 32768;
    auto folder = new (std::nothrow) wchar_t[kRoom];
    if (folder == nullptr)
        return nullptr;
    HMODULE library = nullptr;
    if (GetProgramFolder(folder, kRoom))
        library = LoadLibraryFromFolder(folder, kD2xxName);
    // Reached also when the program's folder was found but the load from it failed; the buffer is
    // simply overwritten.
    if (library == nullptr && GetSystemFolder(folder, kRoom))
        library = LoadLibraryFromFolder(folder, kD2xxName);
    delete[] folder;
    return library;
}

template <typename Call>
Call Find(HMODULE library, const char* name)
{
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

} // namespace

bool LoadD2xxLibrary(D2xxEntryPoints* entryPoints)
{
    HMODULE library = LoadD2xx();
    if (library == nullptr)
        return false;
    auto open = Find<FtOpenCall>(library, "FT_Open");
    auto getPort = Find<FtGetComPortNumberCall>(library, "FT_GetComPortNumber");
    auto close = Find<FtCloseCall>(library, "FT_Close");
    if (open == nullptr || getPort == nullptr || close == nullptr) {
        FreeLibrary(library);
        return false;
    }
    *entryPoints = D2xxEntryPoints{library, open, getPort, close};
    // The library stays loaded, because the three pointers are valid only as long as it is; its
    // handle goes into the table with them.
    return true;
}
