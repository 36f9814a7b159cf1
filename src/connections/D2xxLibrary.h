#pragma once
#include <windows.h>

// The three calls of the FTDI D2XX library that find the adapter's COM port.
typedef ULONG(WINAPI* FtOpenCall)(int deviceIndex, void** device);
typedef ULONG(WINAPI* FtGetComPortNumberCall)(void* device, LONG* portNumber);
typedef ULONG(WINAPI* FtCloseCall)(void* device);

struct D2xxEntryPoints {
    HMODULE library;
    FtOpenCall open;
    FtGetComPortNumberCall getComPortNumber;
    FtCloseCall close;
};

// Loads "ftd2xx.dll" from the program's folder or the system folder, never from the
// current directory, and looks up the three calls. False when the library is missing or
// lacks one of them; nothing is left loaded then.
bool LoadD2xxLibrary(D2xxEntryPoints* entryPoints);
