#pragma once
#include <windows.h>

#include <string>

#include "settings/SettingsStore.h"

// Tests that touch the settings start and end with no key at all.
inline void RemoveSettingsKey()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKeyPath);
    RegDeleteKeyW(HKEY_CURRENT_USER, kSettingsKeyPath);
}

// A text value as stored now; empty when there is none.
inline std::wstring StoredText(const wchar_t* name)
{
    wchar_t text[1100] = L"";
    DWORD size = sizeof text;
    RegGetValueW(HKEY_CURRENT_USER, kSettingsKeyPath, name, RRF_RT_REG_SZ, nullptr, text, &size);
    return text;
}
