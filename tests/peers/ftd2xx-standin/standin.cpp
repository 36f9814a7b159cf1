// A stand-in for the FTDI D2XX library, for tests only: it reports what the test asks for
// through environment variables and records every call it receives.
//   FTD2XX_STANDIN_OPEN_STATUS  status of FT_Open (default 0, success)
//   FTD2XX_STANDIN_PORT_STATUS  status of FT_GetComPortNumber (default 0)
//   FTD2XX_STANDIN_PORT         the COM port number reported; without it FT_GetComPortNumber
//                               fails, so a test that names no port never reaches a real
//                               device (Wine maps COM1 to the machine's first serial port)
//   FTD2XX_STANDIN_LOG          a file to which each call is appended as a line
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int g_device;
char g_calls[8192];

bool ReadSetting(const char* name, long* value)
{
    char text[32];
    DWORD n = GetEnvironmentVariableA(name, text, sizeof text);
    if (n == 0 || n >= sizeof text)
        return false;
    *value = strtol(text, nullptr, 10);
    return true;
}

long Setting(const char* name, long fallback)
{
    long value = fallback;
    ReadSetting(name, &value);
    return value;
}

void Record(const char* call)
{
    if (strlen(g_calls) + strlen(call) + 2 < sizeof g_calls) {
        strcat(g_calls, call);
        strcat(g_calls, ";");
    }
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("FTD2XX_STANDIN_LOG", path, MAX_PATH);
    if (n != 0 && n < MAX_PATH) {
        HANDLE log = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                                 nullptr);
        if (log != INVALID_HANDLE_VALUE) {
            DWORD written;
            WriteFile(log, call, static_cast<DWORD>(strlen(call)), &written, nullptr);
            WriteFile(log, "\n", 1, &written, nullptr);
            CloseHandle(log);
        }
    }
}

} // namespace

extern "C" {

__declspec(dllexport) ULONG WINAPI FT_Open(int deviceIndex, void** device)
{
    char call[64];
    snprintf(call, sizeof call, "FT_Open(%d)", deviceIndex);
    Record(call);
    ULONG status = static_cast<ULONG>(Setting("FTD2XX_STANDIN_OPEN_STATUS", 0));
    if (status == 0)
        *device = &g_device;
    return status;
}

__declspec(dllexport) ULONG WINAPI FT_GetComPortNumber(void* device, LONG* portNumber)
{
    Record("FT_GetComPortNumber");
    if (device != &g_device)
        return 1; // an invalid handle
    ULONG status = static_cast<ULONG>(Setting("FTD2XX_STANDIN_PORT_STATUS", 0));
    long port = 0;
    if (status == 0 && !ReadSetting("FTD2XX_STANDIN_PORT", &port))
        status = 4; // FT_IO_ERROR
    if (status == 0)
        *portNumber = static_cast<LONG>(port);
    return status;
}

#ifndef STANDIN_WITHOUT_CLOSE
__declspec(dllexport) ULONG WINAPI FT_Close(void* device)
{
    Record(device == &g_device ? "FT_Close" : "FT_Close(invalid)");
    return 0;
}
#endif

// For the tests in the same process: the calls seen so far, and a fresh start.
__declspec(dllexport) const char* WINAPI StandInCalls()
{
    return g_calls;
}

__declspec(dllexport) void WINAPI StandInClearCalls()
{
    g_calls[0] = '\0';
}

} // extern "C"
