#pragma once
#include <windows.h>

#include <string>
#include <utility>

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

// The protocol as stored now; 0xDEAD when there is none.
inline DWORD StoredProtocol()
{
    DWORD protocol = 0xDEAD;
    DWORD size = sizeof protocol;
    RegGetValueW(HKEY_CURRENT_USER, kSettingsKeyPath, L"Protocol", RRF_RT_REG_DWORD, nullptr, &protocol, &size);
    return protocol;
}

// Settings as an earlier session left them: the four texts and the protocol.
inline void StoreSettings(const std::wstring& file, const std::wstring& ip, const std::wstring& port,
                          const std::wstring& args, DWORD protocol)
{
    HKEY key;
    RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    const std::pair<const wchar_t*, const std::wstring*> texts[] = {
        {L"File", &file}, {L"Ip", &ip}, {L"Port", &port}, {L"Args", &args}};
    for (const auto& text : texts)
        RegSetValueExW(key, text.first, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.second->c_str()),
                       static_cast<DWORD>((text.second->size() + 1) * sizeof(wchar_t)));
    RegSetValueExW(key, L"Protocol", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&protocol), sizeof protocol);
    RegCloseKey(key);
}
