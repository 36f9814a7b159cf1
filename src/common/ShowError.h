#pragma once
#include <windows.h>

// The window that owns failure boxes: the main dialog while it exists, none otherwise.
extern HWND g_failureOwner;

constexpr const wchar_t* kFailureCaption = L"Aw, crap";

// Shows a failure message in an OK box with no icon, owned by g_failureOwner.
void ShowError(const wchar_t* text);
