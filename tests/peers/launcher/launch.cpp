// Runs a Windows program with a command line given as one argument, so that a Unix shell
// can hand over quotes exactly (wine re-quotes each argument it passes on):
//   launch.exe [--memory | --watch] PROGRAM "COMMAND LINE TEXT"
// Waits for the program and exits with its exit code. With --memory it prints the
// program's peak working set and peak private bytes, polled while it runs. With --watch
// it answers each message box with OK and closes the main dialog, as a user would, and
// prints a line for each ("box: <text>", "dialog").
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "ProgramRun.h"

int wmain()
{
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    bool memory = count > 1 && lstrcmpW(args[1], L"--memory") == 0;
    bool watch = count > 1 && lstrcmpW(args[1], L"--watch") == 0;
    if (memory || watch) {
        ++args;
        --count;
    }
    if (args == nullptr || count < 2) {
        fwprintf(stderr, L"usage: launch [--memory | --watch] PROGRAM [\"COMMAND LINE TEXT\"]\n");
        return 2;
    }
    if (watch) {
        ProgramRun run = RunProgram(args[1], count > 2 ? args[2] : L"", 120000);
        for (const std::string& event : run.events)
            printf("%s\n", event.c_str());
        fflush(stdout);
        return run.finished ? static_cast<int>(run.exitCode) : 3;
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
    SIZE_T peakWorkingSet = 0;
    SIZE_T peakPrivate = 0;
    while (WaitForSingleObject(process.hProcess, memory ? 10 : INFINITE) == WAIT_TIMEOUT) {
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof counters;
        if (GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters)) {
            peakWorkingSet = counters.PeakWorkingSetSize > peakWorkingSet ? counters.PeakWorkingSetSize : peakWorkingSet;
            peakPrivate = counters.PeakPagefileUsage > peakPrivate ? counters.PeakPagefileUsage : peakPrivate;
        }
    }
    if (memory)
        printf("peak_working_set=%llu\npeak_private=%llu\n", static_cast<unsigned long long>(peakWorkingSet),
               static_cast<unsigned long long>(peakPrivate));
    DWORD code = 2;
    GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
}
