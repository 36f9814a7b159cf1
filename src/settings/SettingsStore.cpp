#include "settings/SettingsStore.h"

#include "common/Settings.h"
#include "common/ShowError.h"
#include "settings/RegistryCalls.h"

HKEY g_settingsKey = nullptr;

const wchar_t* const kSaveFailed = L"Could not write to the registery key";

namespace {

// A stored text replaces the field only when it is a REG_SZ that fits the field and whose
// last stored unit is a zero; a text too long, or stored without its zero or with other
// characters after it, leaves the default.
void ReadText(const wchar_t* name, wchar_t* field, int capacity)
{
    // Ask for the stored size first: when reading, the registry may append a zero to an
    // unterminated text and count it.
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(g_settingsKey, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ ||
        size == 0 || size % sizeof(wchar_t) != 0 || size > static_cast<DWORD>(capacity * sizeof(wchar_t)))
        return;
    wchar_t stored[kArgsCapacity];
    DWORD read = size;
    if (RegQueryValueExW(g_settingsKey, name, nullptr, &type, reinterpret_cast<BYTE*>(stored), &read) !=
            ERROR_SUCCESS ||
        type != REG_SZ || read < size)
        return;
    if (stored[size / sizeof(wchar_t) - 1] == L'\0')
        CopyToField(field, capacity, stored);
}

void ReadNumber(const wchar_t* name, DWORD* field)
{
    DWORD stored = 0;
    DWORD type = 0;
    DWORD size = sizeof stored;
    if (RegQueryValueExW(g_settingsKey, name, nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof stored)
        *field = stored;
}

bool WriteText(const wchar_t* name, const wchar_t* text)
{
    auto bytes = static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(wchar_t));
    return g_registryCalls.setValue(g_settingsKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) ==
           ERROR_SUCCESS;
}

bool WriteNumber(const wchar_t* name, DWORD value)
{
    return g_registryCalls.setValue(g_settingsKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                    sizeof value) == ERROR_SUCCESS;
}

} // namespace

void LoadSettings()
{
    ResetSettings();
    if (g_registryCalls.createKey(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_READ | KEY_WRITE, nullptr, &g_settingsKey, nullptr) != ERROR_SUCCESS) {
        g_settingsKey = nullptr;
        return;
    }
    ReadText(L"File", Settings.file, kFileCapacity);
    ReadText(L"Ip", Settings.ip, kIpCapacity);
    ReadText(L"Port", Settings.port, kPortCapacity);
    ReadNumber(L"Protocol", &Settings.protocol);
    ReadText(L"Args", Settings.args, kArgsCapacity);
}

void SaveSettings()
{
    // The first failed write stops the rest, so the values before it stay new, the rest old.
    bool saved = WriteText(L"Port", Settings.port) && WriteText(L"Ip", Settings.ip) &&
                 WriteText(L"File", Settings.file) && WriteNumber(L"Protocol", Settings.protocol) &&
                 WriteText(L"Args", Settings.args);
    if (!saved)
        ShowError(kSaveFailed);
    if (g_settingsKey != nullptr) {
        RegCloseKey(g_settingsKey);
        g_settingsKey = nullptr;
    }
}
