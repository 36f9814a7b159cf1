#pragma once
#include <windows.h>

// Field capacities in characters, terminator included.
constexpr int kFileCapacity = 260;
constexpr int kIpCapacity = 17;
constexpr int kPortCapacity = 12;
constexpr int kArgsCapacity = 1025;

// The one process-wide record of transfer settings. Loaded at start, written by /file
// and by the dialog, read by the transfer.
struct SettingsRecord {
    wchar_t file[kFileCapacity];
    wchar_t ip[kIpCapacity];
    wchar_t port[kPortCapacity];
    DWORD protocol;
    wchar_t args[kArgsCapacity];
};

extern SettingsRecord Settings;

constexpr DWORD kDefaultProtocol = 2;

// Puts the defaults into Settings: port "4299", protocol 2, the texts empty.
void ResetSettings();

// Copies text into a fixed field, cut to fit and always terminated.
void CopyToField(wchar_t* field, int capacity, const wchar_t* text);
