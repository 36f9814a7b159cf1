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
