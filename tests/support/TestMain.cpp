// Entry of every test program: sockets and the common controls are started once, as
// the program itself does.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#ifdef __MINGW32__
namespace {

HANDLE g_threadAttached = nullptr;

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_THREAD_ATTACH && g_threadAttached != nullptr)
        SetEvent(g_threadAttached);
}

} // namespace

// Called in each new thread once it runs Windows code: from here on, ending the process
// cannot catch the thread half made.
extern "C" __attribute__((used, section(".CRT$XLF"))) const PIMAGE_TLS_CALLBACK g_testThreadCallback = OnThreadEvent;

// gtest on Windows starts a thread that watches the main thread the first time a test
// touches its per-thread state. 32-bit Wine dies of SIGSEGV when a process ends while one
// of its threads is still being set up, which a short test program does after every test
// has passed. So the watcher is started here, and the tests begin once it runs.
void StartGtestWatcher()
{
    g_threadAttached = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    { testing::ScopedTrace first(__FILE__, __LINE__, "start"); }
    if (WaitForSingleObject(g_threadAttached, 30000) != WAIT_OBJECT_0)
        fprintf(stderr, "TestMain: gtest's watcher thread did not start within 30 s\n");
    CloseHandle(g_threadAttached);
    g_threadAttached = nullptr;
}
#else
void StartGtestWatcher() {}
#endif

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    StartGtestWatcher();
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        fprintf(stderr, "WSAStartup failed\n");
        return 1;
    }
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_INTERNET_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    int result = RUN_ALL_TESTS();
    WSACleanup();
    return result;
}
