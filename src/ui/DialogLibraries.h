#pragma once
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

// The calls that only the dialog needs. Their libraries are loaded when the dialog is
// about to be shown, so that a silent /send run never maps them (they cost more start
// time and memory than the transfer's own overhead).
struct DialogCalls {
    BOOL(WINAPI* initCommonControlsEx)(const INITCOMMONCONTROLSEX*);
    BOOL(WINAPI* getOpenFileName)(LPOPENFILENAMEW);
    void(WINAPI* dragAcceptFiles)(HWND, BOOL);
    UINT(WINAPI* dragQueryFile)(HDROP, UINT, LPWSTR, UINT);
    void(WINAPI* dragFinish)(HDROP);
    BOOL(WINAPI* pathFileExists)(LPCWSTR);
};

extern DialogCalls g_dialogCalls;

// Loads comctl32, shell32 and shlwapi from the system folder (comctl32 through the
// manifest, so that version 6 is the one taken) and registers the dialog's control
// classes, SysIPAddress32 included. False when any of them is missing.
bool LoadDialogLibraries();

// Loads comdlg32 when Browse is first pressed: under Wine the file dialog's library
// made the dialog's start some 8 % slower. False when it cannot be loaded.
bool LoadBrowseCall();
