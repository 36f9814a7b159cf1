#pragma once
#include <windows.h>

// Loads a library by its full path in the given folder, so that no search order (and so
// never the current directory) comes into play. Null when the folder is empty or the path
// would not fit.
HMODULE LoadLibraryFromFolder(const wchar_t* folder, const wchar_t* name);

// The folder of the running program, or of Windows' system libraries, into room
// characters. False when it cannot be had whole.
bool GetProgramFolder(wchar_t* folder, DWORD room);
bool GetSystemFolder(wchar_t* folder, DWORD room);

// Loads a library of Windows from the system folder only. A library that the process's
// manifest redirects (comctl32, to its version 6) is still taken from the side-by-side
// store, as a load by name would.
HMODULE LoadSystemLibrary(const wchar_t* name);

// What LoadSystemLibrary asks of kernel32. Tests replace it to play a Windows 7 without
// update KB2533623, which lacks AddDllDirectory and refuses the LOAD_LIBRARY_SEARCH_* flags.
struct LoaderCalls {
    bool (*searchFlagsSupported)();
    decltype(&LoadLibraryExW) loadLibraryEx;
};

extern LoaderCalls g_loaderCalls;
extern const LoaderCalls kPlatformLoaderCalls;
