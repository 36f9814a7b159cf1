#pragma once
#include <windows.h>

// Converts a zero-terminated wide text into room bytes at dest in the given code page,
// always zero-terminated within room. A character whose bytes do not fit is dropped
// whole with everything after it, never split. Returns the bytes written before the
// terminator. room must be at least 1.
int ConvertToCodePage(UINT codePage, const wchar_t* text, char* dest, int room);

inline int ConvertToOem(const wchar_t* text, char* dest, int room)
{
    return ConvertToCodePage(CP_OEMCP, text, dest, room);
}

// The bytes a wide text takes in the OEM code page, without a terminator.
inline int OemLength(const wchar_t* text)
{
    int bytes = WideCharToMultiByte(CP_OEMCP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    return bytes > 0 ? bytes - 1 : 0;
}
