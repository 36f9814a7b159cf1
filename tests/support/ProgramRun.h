#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "MessageBoxObserver.h"

// Runs a program as a user would and watches its windows: each message box is recorded
// and answered with OK, the main dialog is recorded and closed.
struct ProgramRun {
    DWORD exitCode = 0xDEAD;
    bool finished = false;
    DWORD elapsedMs = 0;
    std::vector<ObservedBox> boxes;
    int dialogs = 0;
    std::vector<std::string> events; // "box: <text>" and "dialog", in order
};

ProgramRun RunProgram(const std::wstring& program, const std::wstring& arguments, DWORD timeoutMs = 30000);

// A Unix path of the build tree as Wine sees it.
std::wstring FromUnixPath(const char* path);
