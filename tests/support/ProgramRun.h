#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "MessageBoxObserver.h"

// Runs a program as a user would and watches its windows and those of the processes it
// starts: each message box is recorded and answered with OK, the main dialog is recorded
// and closed.
struct ProgramRun {
    DWORD exitCode = 0xDEAD;
    bool finished = false;
    DWORD elapsedMs = 0;
    std::vector<ObservedBox> boxes;
    int dialogs = 0;
    std::vector<std::string> events; // "box: <text>" and "dialog", in order
};

ProgramRun RunProgram(const std::wstring& program, const std::wstring& arguments, DWORD timeoutMs = 30000);

// Runs a command line to its end, in the given current directory (this one when null).
// Returns its exit code; 0xDEAD when it did not start or end within 30 s.
DWORD RunToExit(const std::wstring& commandLine, const wchar_t* currentDirectory = nullptr);

// The folder of the running test program.
std::wstring TestProgramFolder();

// A Unix path of the build tree as Wine sees it.
std::wstring FromUnixPath(const char* path);
