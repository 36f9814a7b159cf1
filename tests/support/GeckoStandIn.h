#pragma once
#include <windows.h>

#include <string>

// Steers the test stand-in of "ftd2xx.dll" loaded into this process.
class GeckoStandIn {
public:
    // Reports success and the given COM port unless told otherwise.
    explicit GeckoStandIn(int port = 3)
    {
        Set("FTD2XX_STANDIN_OPEN_STATUS", 0);
        Set("FTD2XX_STANDIN_PORT_STATUS", 0);
        Set("FTD2XX_STANDIN_PORT", port);
        ClearCalls();
    }
    ~GeckoStandIn()
    {
        SetEnvironmentVariableA("FTD2XX_STANDIN_OPEN_STATUS", nullptr);
        SetEnvironmentVariableA("FTD2XX_STANDIN_PORT_STATUS", nullptr);
        SetEnvironmentVariableA("FTD2XX_STANDIN_PORT", nullptr);
    }
    static void Set(const char* name, long value)
    {
        SetEnvironmentVariableA(name, std::to_string(value).c_str());
    }
    void FailOpen(long status) { Set("FTD2XX_STANDIN_OPEN_STATUS", status); }
    void FailPortNumber(long status) { Set("FTD2XX_STANDIN_PORT_STATUS", status); }
    void ReportPort(long port) { Set("FTD2XX_STANDIN_PORT", port); }
    // Removes the variable instead of setting it to 0, so that a lookup finds no port at all.
    void ForgetPort() { SetEnvironmentVariableA("FTD2XX_STANDIN_PORT", nullptr); }

    // The calls since the last clear, as "FT_Open(0);FT_GetComPortNumber;FT_Close;".
    std::string Calls() const
    {
        auto calls = reinterpret_cast<const char*(WINAPI*)()>(Entry("StandInCalls"));
        return calls != nullptr ? calls() : "<stand-in not loaded>";
    }
    void ClearCalls() const
    {
        auto clear = reinterpret_cast<void(WINAPI*)()>(Entry("StandInClearCalls"));
        if (clear != nullptr)
            clear();
    }

private:
    // Looks the module up without loading it. Null comes back while the library isn't in the
    // process; Calls then returns a marker text and ClearCalls does nothing.
    static void* Entry(const char* name)
    {
        HMODULE library = GetModuleHandleW(L"ftd2xx.dll");
        return library != nullptr ? reinterpret_cast<void*>(GetProcAddress(library, name)) : nullptr;
    }
};
