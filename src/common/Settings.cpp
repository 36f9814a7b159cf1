/*
 * Holds the process-wide settings record, its defaults and the bounded copy for its text fields.
 */
#include "common/Settings.h"

SettingsRecord Settings;

namespace {

constexpr const wchar_t* kDefaultPort = L"4299";

} // namespace

void ResetSettings()
{
    Settings = SettingsRecord{};
    CopyToField(Settings.port, kPortCapacity, kDefaultPort);
    Settings.protocol = kDefaultProtocol;
}

void CopyToField(wchar_t* field, int capacity, const wchar_t* text)
{
    int i = 0;
    // Stopping at capacity - 1 leaves room for the terminator: a 12-character port keeps at most
    // 11.
    for (; i < capacity - 1 && text[i] != L'\0'; ++i)
        field[i] = text[i];
    field[i] = L'\0';
}
