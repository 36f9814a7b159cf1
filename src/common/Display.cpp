/*
 * Walks Wine's comma-separated driver list from the registry until one entry settles whether
 * windows can be seen. A missing or unreadable list, or one that settles nothing, counts as
 * visible, so only reaching a null entry gives false. The first answer is kept for the life of the
 * process.
 */
#include "common/Display.h"

#include <windows.h>

#include <cwchar>

namespace {

bool HasEnvironment(const wchar_t* name)
{
    wchar_t value[2];
    // A value too long for the buffer still returns the size it needs, so only a missing or empty
    // variable gives 0.
    DWORD length = GetEnvironmentVariableW(name, value, 2);
    return length > 0;
}

bool ReadDriverList(wchar_t* list, DWORD room)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Drivers", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    // One character is held back for the terminator, which registry text may lack.
    DWORD bytes = (room - 1) * sizeof(wchar_t);
    LONG read = RegQueryValueExW(key, L"Graphics", nullptr, &type, reinterpret_cast<BYTE*>(list), &bytes);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    list[bytes / sizeof(wchar_t)] = L'\0';
    return true;
}

bool FindShownDriver()
{
    wchar_t list[128];
    if (!ReadDriverList(list, sizeof(list) / sizeof(list[0])))
        return true;
    for (wchar_t* driver = list; *driver != L'\0';) {
        wchar_t* end = wcschr(driver, L',');
        if (end != nullptr)
            *end = L'\0';
        while (*driver == L' ')
            ++driver;
        for (wchar_t* last = driver + wcslen(driver); last > driver && last[-1] == L' ';)
            *--last = L'\0';
        // Order decides: "x11,null" without DISPLAY passes over x11 and ends here with false; with
        // DISPLAY set, x11 returns true first.
        if (_wcsicmp(driver, L"null") == 0)
            return false;
        if ((_wcsicmp(driver, L"x11") == 0 && HasEnvironment(L"DISPLAY")) ||
            (_wcsicmp(driver, L"wayland") == 0 && HasEnvironment(L"WAYLAND_DISPLAY")))
            return true;
        if (end == nullptr)
            break;
        driver = end + 1;
    }
    // No driver loads: Wine refuses to make windows, and a box says so by failing.
    return true;
}

} // namespace

bool CanShowWindows()
{
    // Asked once: the driver is chosen when the process starts.
    static int shown = -1;
    if (shown < 0)
        shown = FindShownDriver() ? 1 : 0;
    return shown == 1;
}
