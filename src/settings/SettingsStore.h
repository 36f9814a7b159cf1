#pragma once
#include <windows.h>

// Puts the defaults into Settings, opens (or creates) HKCU\Software\Quorvik and lays the
// stored values over the defaults. The key stays open for SaveSettings.
void LoadSettings();

// Writes Settings to the key and closes it; a failed write shows its own box.
void SaveSettings();

extern HKEY g_settingsKey;

constexpr const wchar_t* kSettingsKeyPath = L"Software\\Quorvik";
extern const wchar_t* const kSaveFailed;
