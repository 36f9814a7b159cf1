#pragma once
#include <windows.h>

// Shows an address text in a SysIPAddress32 control. Wine's control ignores WM_SETTEXT,
// so a dotted address is also set as a number.
void SetIpControlText(HWND control, const wchar_t* text);

// Parses "a.b.c.d" with each part 0 to 255; false for anything else.
bool ParseDottedAddress(const wchar_t* text, BYTE parts[4]);
