#pragma once
#include <windows.h>

// The main dialog (template 103), run modally by start-up once LoadDialogLibraries
// has succeeded.
INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Copies the controls into Settings, each text within its field.
void CopyControlsToSettings();
