#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "common/Settings.h"
#include "RandomText.h"
#include "settings/SettingsStore.h"
#include "SettingsKey.h"

namespace {

struct Field {
    const wchar_t* name;
    int capacity;
    const wchar_t* fallback;
    const wchar_t* (*loaded)();
};

const Field kFields[] = {
    {L"File", kFileCapacity, L"", [] { return static_cast<const wchar_t*>(Settings.file); }},
    {L"Ip", kIpCapacity, L"", [] { return static_cast<const wchar_t*>(Settings.ip); }},
    {L"Port", kPortCapacity, L"4299", [] { return static_cast<const wchar_t*>(Settings.port); }},
    {L"Args", kArgsCapacity, L"", [] { return static_cast<const wchar_t*>(Settings.args); }},
};

// A stored value as garbage may leave it: any type, any size, terminated or not, with or
// without zeros inside.
struct Stored {
    DWORD type;
    std::vector<wchar_t> units; // what is written, in whole units...
    bool oddByte;               // ...and one byte more
};

Stored Generate(RandomText& random, int capacity)
{
    const DWORD types[] = {REG_SZ, REG_SZ, REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_BINARY, REG_DWORD};
    Stored stored{types[random.Below(7)], {}, random.Chance(10)};
    int around = random.Chance(30) ? capacity + random.Below(3) - 1 : random.Below(capacity + 3);
    for (int i = 0; i < around; ++i)
        stored.units.push_back(random.Chance(3) ? L'\0' : static_cast<wchar_t>(L'a' + random.Below(26)));
    if (random.Chance(60)) {
        if (stored.units.empty() || random.Chance(50))
            stored.units.push_back(L'\0');
        else
            stored.units.back() = L'\0';
    }
    return stored;
}

// The rule, plainly: a text is taken when it is a REG_SZ of whole units that fits the
// field and ends in a zero; then up to its first zero. Anything else leaves the default.
std::wstring Model(const Stored& stored, const Field& field)
{
    if (stored.type != REG_SZ || stored.oddByte || stored.units.empty() ||
        stored.units.size() > static_cast<size_t>(field.capacity) || stored.units.back() != L'\0')
        return field.fallback;
    return std::wstring(stored.units.data());
}

TEST(SettingsRandom, GarbageInTheRegistryLoadsAsThePlainRuleSays)
{
    RandomText random(kRandomSeed);
    for (int i = 0; i < kRandomCases; ++i) {
        SCOPED_TRACE("seed " + std::to_string(kRandomSeed) + ", case " + std::to_string(i));
        RemoveSettingsKey();
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        std::vector<Stored> stored;
        for (const Field& field : kFields) {
            stored.push_back(Generate(random, field.capacity));
            // A non-zero unit after the data, so the registry cannot count a terminator
            // that was not written.
            std::vector<wchar_t> buffer = stored.back().units;
            buffer.push_back(L'#');
            DWORD bytes = static_cast<DWORD>(stored.back().units.size() * sizeof(wchar_t) + stored.back().oddByte);
            RegSetValueExW(key, field.name, 0, stored.back().type, reinterpret_cast<const BYTE*>(buffer.data()),
                           bytes);
        }
        DWORD protocol = static_cast<DWORD>(random.Below(7)) - 1;
        bool protocolTaken = random.Chance(70);
        RegSetValueExW(key, L"Protocol", 0, protocolTaken ? REG_DWORD : REG_BINARY,
                       reinterpret_cast<const BYTE*>(&protocol), sizeof protocol);
        RegCloseKey(key);

        LoadSettings();
        for (size_t f = 0; f < stored.size(); ++f) {
            const wchar_t* loaded = kFields[f].loaded();
            ASSERT_LT(lstrlenW(loaded), kFields[f].capacity) << kFields[f].name;
            ASSERT_EQ(std::wstring(loaded), Model(stored[f], kFields[f])) << kFields[f].name;
        }
        ASSERT_EQ(Settings.protocol, protocolTaken ? protocol : kDefaultProtocol);
        RegCloseKey(g_settingsKey);
        g_settingsKey = nullptr;
    }
    RemoveSettingsKey();
}

} // namespace
