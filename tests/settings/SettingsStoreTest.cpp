/*
 * Checks how settings travel between the registry and the global Settings. Tests put raw values
 * under the key, call LoadSettings, change the fields and call SaveSettings, then read the raw
 * values back. A load leaves the key open in g_settingsKey for the save, which closes it and sets
 * the handle to null. Failures are brought about by replacing entries in g_registryCalls, and a
 * message box observer catches what the user would see. Settings, the key handle and the call
 * table are shared by the tests, so the fixture restores the last two.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "common/Settings.h"
#include "common/ShowError.h"
#include "MessageBoxObserver.h"
#include "settings/RegistryCalls.h"
#include "settings/SettingsStore.h"
#include "SettingsKey.h"

namespace {

struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    bool present = false;
};

// Each test starts with no key, the platform's registry calls and no open key.
class SettingsStoreTest : public testing::Test {
protected:
    // Also called directly by the table test, to start every row without the key.
    void SetUp() override
    {
        RemoveSettingsKey();
        g_registryCalls = kPlatformRegistryCalls;
    }
    void TearDown() override
    {
        g_registryCalls = kPlatformRegistryCalls;
        // A load leaves the key open, and a test that does not save has to have it closed here,
        // before the key is removed. After a save the handle is already null.
        if (g_settingsKey != nullptr)
            RegCloseKey(g_settingsKey);
        g_settingsKey = nullptr;
        RemoveSettingsKey();
    }

    // Type and byte count are taken as given, so a test can store a value whose type, size or
    // ending is wrong. A failed ASSERT leaves only this helper; the calling test goes on.
    static void Store(const wchar_t* name, DWORD type, const void* data, DWORD bytes)
    {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void StoreText(const wchar_t* name, const std::wstring& text)
    {
        // The size is in bytes and includes the terminator: "old" is stored as (3 + 1) * 2 = 8
        // bytes.
        Store(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
    }
    static void StoreNumber(const wchar_t* name, DWORD value) { Store(name, REG_DWORD, &value, 4); }

    static RawValue Read(const wchar_t* name)
    {
        RawValue value;
        HKEY key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return value;
        DWORD size = 0;
        // The first query passes no buffer and only learns the size; the second fetches the bytes
        // into a vector of that size.
        if (RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
            value.bytes.resize(size);
            RegQueryValueExW(key, name, nullptr, &value.type, value.bytes.data(), &size);
            value.present = true;
        }
        RegCloseKey(key);
        return value;
    }
    static std::wstring ReadText(const wchar_t* name)
    {
        RawValue value = Read(name);
        return value.bytes.size() >= 2 ? std::wstring(reinterpret_cast<const wchar_t*>(value.bytes.data()))
                                       : L"<none>";
    }
    static bool KeyExists()
    {
        HKEY key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    static void ExpectDefaults()
    {
        EXPECT_STREQ(Settings.file, L"");
        EXPECT_STREQ(Settings.ip, L"");
        EXPECT_STREQ(Settings.port, L"4299");
        EXPECT_EQ(Settings.protocol, 2u);
        EXPECT_STREQ(Settings.args, L"");
    }
};

TEST_F(SettingsStoreTest, FirstRunCreatesTheKeyAndKeepsTheDefaults)
{
    // A leftover that is not the default, so the check for 2 passes only if the load itself resets
    // the field.
    Settings.protocol = 99;
    LoadSettings();
    EXPECT_TRUE(KeyExists());
    EXPECT_NE(g_settingsKey, nullptr);
    ExpectDefaults();
}

TEST_F(SettingsStoreTest, StoredValuesReplaceTheDefaultsEvenWhenEmpty)
{
    StoreText(L"File", L"C:\\wii\\boot.dol");
    StoreText(L"Ip", L"192.168.1.20");
    StoreText(L"Port", L"");
    StoreNumber(L"Protocol", 9);
    StoreText(L"Args", L"-v \"a b\"");
    LoadSettings();
    EXPECT_STREQ(Settings.file, L"C:\\wii\\boot.dol");
    EXPECT_STREQ(Settings.ip, L"192.168.1.20");
    EXPECT_STREQ(Settings.port, L"");
    EXPECT_EQ(Settings.protocol, 9u) << "no range check on load";
    EXPECT_STREQ(Settings.args, L"-v \"a b\"");

    // Saves through the key that the load left open. The 9 must survive the round trip unchanged.
    SaveSettings();
    RawValue protocol = Read(L"Protocol");
    EXPECT_EQ(protocol.type, static_cast<DWORD>(REG_DWORD));
    ASSERT_EQ(protocol.bytes.size(), 4u);
    EXPECT_EQ(*reinterpret_cast<DWORD*>(protocol.bytes.data()), 9u) << "written back as it is";
    EXPECT_EQ(g_settingsKey, nullptr) << "the save closes the key";
}

TEST_F(SettingsStoreTest, SaveWritesTextsWithTheirTerminatorAndTheProtocolAsADword)
{
    LoadSettings();
    CopyToField(Settings.file, kFileCapacity, L"D:\\x.elf");
    CopyToField(Settings.ip, kIpCapacity, L"");
    CopyToField(Settings.port, kPortCapacity, L"4299");
    Settings.protocol = 0xFFFFFFFF;
    CopyToField(Settings.args, kArgsCapacity, std::wstring(1024, L'a').c_str());
    // The observer has to exist before the save, or a box shown by it would go unnoticed.
    MessageBoxObserver boxes;
    SaveSettings();
    EXPECT_TRUE(boxes.Boxes().empty());

    // Sizes in bytes, terminator included: "D:\x.elf" is 8 characters, so (8 + 1) * 2 = 18; the
    // empty Ip is 2, "4299" is 10, and the 1024 characters of Args make 2050.
    const std::pair<const wchar_t*, size_t> texts[] = {{L"File", 18}, {L"Ip", 2}, {L"Port", 10}, {L"Args", 2050}};
    for (const auto& t : texts) {
        RawValue value = Read(t.first);
        EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ)) << testing::PrintToString(t.first);
        EXPECT_EQ(value.bytes.size(), t.second) << testing::PrintToString(t.first);
    }
    RawValue protocol = Read(L"Protocol");
    EXPECT_EQ(protocol.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(protocol.bytes, std::vector<BYTE>({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(ReadText(L"File"), L"D:\\x.elf");
}

TEST_F(SettingsStoreTest, ValuesThatDoNotFitTheirFieldKeepTheDefault)
{
    std::wstring oversized(300, L'f');
    DWORD number = 3;
    // Three units stored; the fourth keeps the registry from taking a zero after them as the end.
    const wchar_t unterminated[] = {L'1', L'.', L'2', L'x'};
    struct Row {
        const wchar_t* name;
        DWORD type;
        const void* data;
        DWORD bytes;
    };
    // Each row breaks one rule. The 300 characters are too long for File. The Args and Protocol
    // texts are complete, terminator included, but have the wrong type; the 4 bytes of L"3" even
    // match the size of a DWORD. The last row has the right type but only 2 of the 4 bytes.
    const Row rows[] = {
        {L"File", REG_SZ, oversized.c_str(), static_cast<DWORD>((oversized.size() + 1) * 2)},
        {L"Ip", REG_SZ, L"1.2.3.4", 5},                  // an odd number of bytes
        {L"Ip", REG_SZ, unterminated, 6},                   // no terminating zero
        {L"Args", REG_BINARY, L"-v", 6},
        {L"Protocol", REG_SZ, L"3", 4},
        {L"Port", REG_DWORD, &number, 4},
        {L"Protocol", REG_DWORD, &number, 2},
    };
    for (const auto& row : rows) {
        // The rows share one test, so the key of the row before must be removed by hand.
        SetUp();
        Store(row.name, row.type, row.data, row.bytes);
        // The other values still load.
        for (const wchar_t* other : {L"File", L"Ip", L"Port", L"Args"}) {
            // The other values are stored well-formed, to show that one bad value does not stop
            // the rest from loading.
            if (lstrcmpW(other, row.name) != 0)
                StoreText(other, std::wstring(L"ok-") + other);
        }
        if (lstrcmpW(row.name, L"Protocol") != 0)
            StoreNumber(L"Protocol", 4);
        LoadSettings();
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.name)));
        // 2 is the default and 4 the value stored for the other rows, so the two outcomes cannot
        // be confused.
        if (lstrcmpW(row.name, L"Protocol") == 0) {
            EXPECT_EQ(Settings.protocol, 2u);
        } else {
            EXPECT_EQ(Settings.protocol, 4u);
        }
        const std::pair<const wchar_t*, std::wstring> defaults[] = {
            {L"File", L""}, {L"Ip", L""}, {L"Port", L"4299"}, {L"Args", L""}, {L"Protocol", L""}};
        for (const auto& field : {std::make_pair(L"File", Settings.file), std::make_pair(L"Ip", Settings.ip),
                                  std::make_pair(L"Port", Settings.port), std::make_pair(L"Args", Settings.args)}) {
            if (lstrcmpW(field.first, row.name) == 0) {
                for (const auto& d : defaults) {
                    if (lstrcmpW(d.first, row.name) == 0) {
                        EXPECT_EQ(std::wstring(field.second), d.second) << "the default stays";
                    }
                }
                continue;
            }
            EXPECT_EQ(std::wstring(field.second), std::wstring(L"ok-") + field.first);
        }
        // SetUp does not close an open key, so each row closes the one its load left behind before
        // the next begins.
        RegCloseKey(g_settingsKey);
        g_settingsKey = nullptr;
    }
}

// Fails the write of one value name.
const wchar_t* g_failingName = nullptr;
// Takes the place of the registry's set call. g_failingName must be set before the save; writes of
// other names go through to the real registry.
LSTATUS WINAPI FailingSet(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD bytes)
{
    if (lstrcmpW(name, g_failingName) == 0)
        return ERROR_ACCESS_DENIED;
    return RegSetValueExW(key, name, reserved, type, data, bytes);
}

TEST_F(SettingsStoreTest, AFailedWriteStopsTheSaveAtThatValueAndShowsOneBox)
{
    // Old and new texts differ for every value, so what is in the registry afterwards tells which
    // writes took place.
    StoreText(L"File", L"old file");
    StoreText(L"Ip", L"old ip");
    StoreText(L"Port", L"old");
    StoreNumber(L"Protocol", 1);
    StoreText(L"Args", L"old args");
    LoadSettings();
    CopyToField(Settings.file, kFileCapacity, L"new file");
    CopyToField(Settings.ip, kIpCapacity, L"new ip");
    CopyToField(Settings.port, kPortCapacity, L"new");
    Settings.protocol = 4;
    CopyToField(Settings.args, kArgsCapacity, L"new args");

    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The box is expected to belong to this window. The global is cleared after the save because
    // the window is destroyed at the end of the test.
    g_failureOwner = owner;
    g_failingName = L"File";
    g_registryCalls.setValue = FailingSet;
    MessageBoxObserver boxes;
    SaveSettings();
    g_failureOwner = nullptr;

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, kSaveFailed);
    EXPECT_EQ(boxes.Boxes()[0].caption, L"Aw, crap");
    EXPECT_EQ(boxes.Boxes()[0].owner, owner);
    EXPECT_FALSE(boxes.Boxes()[0].hasIcon);
    EXPECT_EQ(g_settingsKey, nullptr) << "the key is closed after a failure too";
    // The save writes Port and Ip before File, and Protocol and Args after it. With File refused,
    // the first two are new and the rest keep their old contents; nothing is rolled back.
    EXPECT_EQ(ReadText(L"Port"), L"new");
    EXPECT_EQ(ReadText(L"Ip"), L"new ip");
    EXPECT_EQ(ReadText(L"File"), L"old file");
    // The old number 1 as a DWORD, lowest byte first; a completed write would have left a 4.
    EXPECT_EQ(Read(L"Protocol").bytes, std::vector<BYTE>({1, 0, 0, 0}));
    EXPECT_EQ(ReadText(L"Args"), L"old args");
    DestroyWindow(owner);
}

// Fails as the real call might, and hands back a null key so that no handle is left for the save
// to write through.
LSTATUS WINAPI FailingCreate(HKEY, LPCWSTR, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY key, LPDWORD)
{
    *key = nullptr;
    return ERROR_ACCESS_DENIED;
}

TEST_F(SettingsStoreTest, AKeyThatCouldNotBeOpenedKeepsTheDefaultsAndFailsTheSave)
{
    // A stored port other than the default: had the load reached the key, Port would be 1234 and
    // not 4299.
    StoreText(L"Port", L"1234");
    g_registryCalls.createKey = FailingCreate;
    LoadSettings();
    ExpectDefaults();
    EXPECT_EQ(g_settingsKey, nullptr);

    // The real registry refuses the writes without a key.
    CopyToField(Settings.port, kPortCapacity, L"5555");
    MessageBoxObserver boxes;
    SaveSettings();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, kSaveFailed);
    // Neither the load nor the refused save touched the stored value; 5555 stays in memory only.
    EXPECT_EQ(ReadText(L"Port"), L"1234");
}

} // namespace
