// A test program whose one test passes but leaves a thread running: the program itself
// must then fail (run by test_main_end.py).
#include <windows.h>

#include <gtest/gtest.h>

namespace {

DWORD WINAPI SleepLong(LPVOID)
{
    Sleep(120000);
    return 0;
}

} // namespace

TEST(LingeringThread, PassesButLeavesAThreadRunning)
{
    HANDLE thread = CreateThread(nullptr, 0, SleepLong, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    CloseHandle(thread);
}
