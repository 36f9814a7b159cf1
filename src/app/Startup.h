#pragma once
#include <winsock2.h>
#include <windows.h>

// The whole program: sockets, settings, the command line, a transfer when asked, the
// dialog when asked or needed. Returns the exit code.
int RunBrantle(HINSTANCE instance, const wchar_t* commandLine);

// Starts Windows Sockets; tests replace it to make the start fail.
extern int(WINAPI* g_startSockets)(WORD, LPWSADATA);
// Waits out the pause after a silent success; tests replace it to see whether it came.
extern void(WINAPI* g_pause)(DWORD);

extern const wchar_t* const kAddressMissing;
extern const wchar_t* const kOneFileAtATime;
extern const wchar_t* const kUnknownWord;
