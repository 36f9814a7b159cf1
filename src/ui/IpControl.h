#pragma once
#include <windows.h>

// Shows an address text in a SysIPAddress32 control. Wine's control ignores WM_SETTEXT,
// so a dotted address is also set as a number.
void SetIpControlText(HWND control, const wchar_t* text);
