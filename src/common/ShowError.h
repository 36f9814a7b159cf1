#pragma once
#include <windows.h>

// The window that owns failure boxes: the main dialog while it exists, none otherwise.
extern HWND g_failureOwner;

constexpr const wchar_t* kFailureCaption = L"Aw, crap";

// Every box the program shows. Where none can be shown (no desktop, no display: Wine
// without X returns -1, Windows 0; Wine's null driver, where it would wait unseen), its
// caption and text go to the standard error handle, when the process has one, so a
// script run over ssh or in CI still learns why.
void ShowBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

// Shows a failure message in an OK box with no icon, owned by g_failureOwner.
void ShowError(const wchar_t* text);
