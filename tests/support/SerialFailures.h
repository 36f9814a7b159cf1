#pragma once
#include <windows.h>

// Serial calls that fail, for g_serialCalls (WINAPI, so they fit on 32-bit too).
inline BOOL WINAPI FailTimeouts(HANDLE, LPCOMMTIMEOUTS)
{
    return FALSE;
}
inline BOOL WINAPI FailMask(HANDLE, DWORD)
{
    return FALSE;
}
inline BOOL WINAPI FailWrite(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED)
{
    return FALSE;
}
inline BOOL WINAPI WriteNothing(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED)
{
    *written = 0;
    return TRUE;
}
