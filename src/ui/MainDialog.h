#pragma once
#include <windows.h>
#include <commdlg.h>

// The main dialog (template 103), run modally by start-up once LoadDialogLibraries
// has succeeded.
INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

void UpdateProtocolControls();
void UpdateSendButton();
void CopyControlsToSettings();

// The Browse filter: description and pattern pairs, each zero-ended, then one more zero.
extern const wchar_t kBrowseFilter[];
