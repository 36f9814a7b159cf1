/*
 * Starts programs and waits for them, either plainly (RunToExit) or while answering their windows
 * (RunProgram). RunProgram polls about every 20 ms: it rebuilds the process tree, collects the
 * visible windows of those processes, and records and dismisses the ones it recognizes. The loop
 * ends when the started process exits or the timeout passes, and the exit code is read after that.
 */
#include "ProgramRun.h"

#include <tlhelp32.h>

#include <algorithm>

namespace {

struct Watch {
    std::vector<DWORD> processIds;
    std::vector<HWND> windows;
};

// The program and every process it started, and they started: a script's Brantle is a
// grandchild of the shell or make that runs the script.
std::vector<DWORD> ProcessTree(DWORD root)
{
    std::vector<DWORD> tree{root};
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return tree;
    std::vector<PROCESSENTRY32W> all;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        all.push_back(entry);
    CloseHandle(snapshot);
    // The snapshot need not list parents before children, so passes repeat until one adds nothing.
    // If a grandchild is listed before its parent, the first pass adds the parent and the second
    // the grandchild. The check for known ids keeps duplicates out, without which the loop would
    // not end.
    for (size_t known = 0; known != tree.size();) {
        known = tree.size();
        for (const auto& process : all) {
            bool childOfTree = std::find(tree.begin(), tree.end(), process.th32ParentProcessID) != tree.end();
            if (childOfTree && std::find(tree.begin(), tree.end(), process.th32ProcessID) == tree.end())
                tree.push_back(process.th32ProcessID);
        }
    }
    return tree;
}

BOOL CALLBACK Collect(HWND window, LPARAM context)
{
    auto watch = reinterpret_cast<Watch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    bool watched = std::find(watch->processIds.begin(), watch->processIds.end(), owner) != watch->processIds.end();
    if (watched && IsWindowVisible(window))
        watch->windows.push_back(window);
    return TRUE;
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

} // namespace

DWORD RunToExit(const std::wstring& commandLine, const wchar_t* currentDirectory)
{
    // CreateProcessW may write into its command line buffer, so it gets a copy.
    std::wstring command = commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, currentDirectory, &startup,
                        &process))
        return 0xDEAD;
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 0xDEAD);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

std::wstring TestProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// Puts the path on drive Z: and turns the slashes round: /tmp/a becomes Z:\tmp\a.
std::wstring FromUnixPath(const char* path)
{
    std::wstring out = L"Z:";
    for (const char* p = path; *p != '\0'; ++p)
        out += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return out;
}

ProgramRun RunProgram(const std::wstring& program, const std::wstring& arguments, DWORD timeoutMs)
{
    ProgramRun run;
    std::wstring command = L"\"" + program + L"\"";
    if (!arguments.empty())
        command += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    DWORD started = GetTickCount();
    if (!CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return run;

    // Windows already answered. A posted message takes effect later, so a window may still be
    // visible on the next pass and would otherwise be recorded twice.
    std::vector<HWND> handled;
    for (;;) {
        // Sampled before the windows are listed, so one more pass over them follows the exit, for
        // boxes of child processes that are still up.
        bool exited = WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0;
        Watch watch{ProcessTree(process.dwProcessId), {}};
        EnumWindows(Collect, reinterpret_cast<LPARAM>(&watch));
        for (HWND window : watch.windows) {
            if (std::find(handled.begin(), handled.end(), window) != handled.end())
                continue;
            wchar_t caption[128] = L"";
            GetWindowTextW(window, caption, 128);
            if (IsMessageBox(window)) {
                handled.push_back(window);
                run.boxes.push_back(DescribeMessageBox(window));
                run.events.push_back("box: " + Narrow(run.boxes.back().text));
                // Posted, not sent, so this loop doesn't wait for the other process to handle it.
                PostMessageW(window, WM_COMMAND, IDOK, 0);
            } else if (lstrcmpW(caption, L"Brantle - Windows client v 5.0") == 0) {
                handled.push_back(window);
                ++run.dialogs;
                run.events.push_back("dialog");
                PostMessageW(window, WM_CLOSE, 0, 0);
            }
        }
        if (exited) {
            run.finished = true;
            break;
        }
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        if (GetTickCount() - started > timeoutMs) {
            TerminateProcess(process.hProcess, 0xDEAD);
            // Termination is asynchronous; the wait lets the process end, so that the exit code
            // read below is 0xDEAD and not STILL_ACTIVE. The finished flag stays false.
            WaitForSingleObject(process.hProcess, 5000);
            break;
        }
    }
    run.elapsedMs = GetTickCount() - started;
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}
