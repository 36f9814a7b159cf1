// Runs a Windows program with a command line given as one argument, so that a Unix shell
// can hand over quotes exactly (wine re-quotes each argument it passes on):
//   launch.exe PROGRAM "COMMAND LINE TEXT"
// Waits for the program and exits with its exit code.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

int wmain()
{
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args == nullptr || count < 2) {
        fwprintf(stderr, L"usage: launch PROGRAM [\"COMMAND LINE TEXT\"]\n");
        return 2;
    }
    std::wstring command = L"\"" + std::wstring(args[1]) + L"\"";
    if (count > 2)
        command += L" " + std::wstring(args[2]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(args[1], &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        fwprintf(stderr, L"launch: cannot start %ls (error %lu)\n", args[1], GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 2;
    GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
}
