// Entry of every test program: sockets and the common controls are started once, as
// the program itself does.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

DWORD ThreadsOfThisProcess()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    DWORD count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    CloseHandle(snapshot);
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        fprintf(stderr, "WSAStartup failed\n");
        return 1;
    }
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_INTERNET_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    // On Windows gtest starts a thread that waits for each thread using its per-thread state
    // to end. Under Wine a process that ends while such a thread waits now and then crashes
    // (32-bit: SIGSEGV after every test had passed) or never ends. So the tests run on a
    // thread of their own: when it ends, gtest's watcher ends too, and the program ends
    // with no other thread left.
    int result = 1;
    std::thread tests([&] { result = RUN_ALL_TESTS(); });
    tests.join();
    // A thread still running at the end is a fault of the test that left it: the program
    // fails, and says so, rather than risk the exit above.
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (ThreadsOfThisProcess() > 1 && GetTickCount64() < deadline)
        Sleep(10);
    if (const DWORD left = ThreadsOfThisProcess(); left > 1) {
        fprintf(stderr, "TestMain: %lu threads are still running 10 s after the last test; failing\n", left);
        fflush(stderr);
        result = 1;
    }
    WSACleanup();
    return result;
}
