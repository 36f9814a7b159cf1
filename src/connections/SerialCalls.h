#pragma once
#include <windows.h>

// The serial port calls whose failures or arguments a pseudo-terminal cannot show. Tests
// swap an entry to force a failure or a short write, or to see what a call was given;
// the product always uses the platform's.
struct SerialCalls {
    BOOL(WINAPI* getCommState)(HANDLE, LPDCB);
    BOOL(WINAPI* setCommState)(HANDLE, LPDCB);
    BOOL(WINAPI* setCommTimeouts)(HANDLE, LPCOMMTIMEOUTS);
    BOOL(WINAPI* setCommMask)(HANDLE, DWORD);
    BOOL(WINAPI* purgeComm)(HANDLE, DWORD);
    BOOL(WINAPI* writeFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
};

extern SerialCalls g_serialCalls;
extern const SerialCalls kPlatformSerialCalls;
