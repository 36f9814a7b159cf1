#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/CommandLineWords.h"
#include "TempFile.h"

namespace {

std::vector<std::wstring> Words(const wchar_t* text, int room = 64)
{
    std::vector<std::wstring> words;
    std::vector<wchar_t> word(room);
    int length = 0;
    while (NextCommandLineWord(&text, word.data(), room, &length)) {
        EXPECT_EQ(static_cast<int>(wcslen(word.data())), length < room ? length : room - 1);
        words.push_back(word.data());
    }
    return words;
}

TEST(CommandLineWords, SplitAsWindowsProgramsSplitTheirArguments)
{
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> words;
    } rows[] = {
        {L"", {}},
        {L" \t ", {}},
        {L"C:\\a&b.dol", {L"C:\\a&b.dol"}},
        {L"\"C:\\my files\\boot.dol\"", {L"C:\\my files\\boot.dol"}},
        {L"/send  /noshow\tC:\\proj\\boot.dol ", {L"/send", L"/noshow", L"C:\\proj\\boot.dol"}},
        {L"C:\\my\" \"files\\boot.dol", {L"C:\\my files\\boot.dol"}}, // quotes may open mid-word
        {L"\"\"", {L""}},
        {L"a\\\\b", {L"a\\\\b"}},           // backslashes before no quote stay as they are
        {L"\"a\\\\\" b", {L"a\\", L"b"}},   // 2n before a quote: n, and the quote closes
        {L"a\\\"b", {L"a\"b"}},             // 2n + 1: n and a quote
        {L"\"a\"\"b\" c", {L"a\"b", L"c"}}, // "" inside quotes: a quote
        {L"\"unclosed quote", {L"unclosed quote"}},
        {L"C:\\dir\\ C:\\other\\boot.dol /send", {L"C:\\dir\\", L"C:\\other\\boot.dol", L"/send"}},
        {L"a\\\t\"b c\"\\", {L"a\\", L"b c\\"}}, // a blank or a tab after backslashes ends the word
    };
    for (const auto& row : rows)
        EXPECT_EQ(Words(row.text), row.words) << testing::PrintToString(std::wstring(row.text));
    // A word longer than its room is cut, still terminated, and its whole length told.
    EXPECT_EQ(Words(L"abcdef \"g h\"", 4), (std::vector<std::wstring>{L"abc", L"g h"}));
}

TEST(BareFiles, AreTheWordsThatDoNotStartWithASlash)
{
    const std::wstring longest = L"C:\\" + std::wstring(256, L'p');
    const std::wstring tooLong = longest + L"p";
    const struct {
        std::wstring text;
        int count;
        std::wstring first;
    } rows[] = {
        {L"", 0, L""},
        {L"/send /noshow", 0, L""},
        {L"C:\\a&b.dol", 1, L"C:\\a&b.dol"},
        {L"\"C:\\my files\\boot.dol\"", 1, L"C:\\my files\\boot.dol"},
        {L"C:\\x\\a;b,c=d^e%f!g(h).dol", 1, L"C:\\x\\a;b,c=d^e%f!g(h).dol"},
        {L"\"C:\\x y\\a;b,c=d^e%f!g(h) z.dol\"", 1, L"C:\\x y\\a;b,c=d^e%f!g(h) z.dol"},
        {L"/send /noshow C:\\proj\\boot.dol", 1, L"C:\\proj\\boot.dol"},
        {L"\"C:\\proj\\boot.dol\" /send /noshow", 1, L"C:\\proj\\boot.dol"},
        {L"/noshow \"C:\\proj\\boot.dol\" /send", 1, L"C:\\proj\\boot.dol"},
        {L"C:\\proj\\..\\other\\.\\boot.dol", 1, L"C:\\other\\boot.dol"},
        {longest, 1, longest},
        {tooLong, 1, L""}, // as a /file path too long for the field
        {L"\"\" /send /noshow", 1, L""}, // an empty word is an empty file, which fails visibly
        {L"a.dol b.dol", 2, L""},
        {L"\"C:\\a b.dol\" /send \"C:\\c d.dol\"", 2, L""},
    };
    for (const auto& row : rows) {
        BareFiles files = FindBareFiles(row.text.c_str());
        EXPECT_EQ(files.count, row.count) << testing::PrintToString(row.text);
        if (row.count == 1)
            EXPECT_EQ(std::wstring(files.first), row.first) << testing::PrintToString(row.text);
    }
}

TEST(BareFiles, AWordThatStartsWithASlashAndHoldsNoSwitchIsUnknown)
{
    const struct {
        const wchar_t* text;
        const wchar_t* unknown;
        int count;
    } rows[] = {
        {L"/send /noshow /sendnow /xfile/noshow", L"", 0}, // switches however they go on
        {L"/Send /noshow", L"/Send", 0},                    // capitals are no switch
        {L"/send /noshow /home/nobody/missing.dol", L"/home/nobody/missing.dol", 0},
        {L"/a /b C:\\x.dol", L"/a", 1}, // the first one is named
        {L"/home/you/sendtools/boot.dol", L"", 0}, // holds /send: read as that switch
    };
    for (const auto& row : rows) {
        BareFiles files = FindBareFiles(row.text);
        EXPECT_EQ(std::wstring(files.unknown), row.unknown) << testing::PrintToString(std::wstring(row.text));
        EXPECT_EQ(files.count, row.count) << testing::PrintToString(std::wstring(row.text));
    }
}

// Under Wine, an existing file's absolute Unix path is that file, by its Windows name.
TEST(BareFiles, AnExistingFilesUnixPathIsTheFileUnderWine)
{
    using UnixName = char*(CDECL*)(const wchar_t*);
    auto toUnix = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix == nullptr) {
        // Windows has no Unix paths: such a word is unknown there.
        EXPECT_STREQ(FindBareFiles(L"/send /home/you/boot.dol").unknown, L"/home/you/boot.dol");
        return;
    }
    std::wstring folder = MakeTempFolder();
    std::wstring file = folder + L"\\boot ä.dol";
    HANDLE made = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    CloseHandle(made);
    char* unixName = toUnix(file.c_str());
    ASSERT_NE(unixName, nullptr);
    std::wstring word(unixName, unixName + strlen(unixName));
    int wide = MultiByteToWideChar(CP_UTF8, 0, unixName, -1, &word[0], static_cast<int>(word.size()) + 1);
    word.resize(wide > 0 ? wide - 1 : 0);
    HeapFree(GetProcessHeap(), 0, unixName);
    BareFiles found = FindBareFiles((L"/send /noshow \"" + word + L"\"").c_str());
    EXPECT_EQ(found.count, 1);
    EXPECT_STREQ(found.unknown, L"");
    wchar_t expected[MAX_PATH];
    GetFullPathNameW(file.c_str(), MAX_PATH, expected, nullptr);
    EXPECT_EQ(_wcsicmp(found.first, expected), 0) << testing::PrintToString(std::wstring(found.first));
    // A folder is no file: unknown.
    std::wstring parent = word.substr(0, word.rfind(L'/'));
    EXPECT_EQ(std::wstring(FindBareFiles(parent.c_str()).unknown), parent);
    DeleteFileW(file.c_str());
    RemoveFolder(folder);
}

TEST(BareFiles, ARelativePathIsMadeFullAgainstTheCurrentFolder)
{
    std::wstring folder = MakeTempFolder();
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    BareFiles plain = FindBareFiles(L"boot.dol /send");
    BareFiles up = FindBareFiles(L"\"..\\my apps\\boot.dol\"");
    // Dots and blanks at the end stay, as a /file path keeps them; "." and ".." are folders.
    BareFiles dotted = FindBareFiles(L"\"boot.dol. .\"");
    BareFiles here = FindBareFiles(L"..");
    SetCurrentDirectoryW(before);
    EXPECT_EQ(std::wstring(plain.first), folder + L"\\boot.dol");
    EXPECT_EQ(std::wstring(dotted.first), folder + L"\\boot.dol. .");
    EXPECT_EQ(std::wstring(here.first), folder.substr(0, folder.rfind(L'\\')));
    EXPECT_EQ(std::wstring(up.first), folder.substr(0, folder.rfind(L'\\')) + L"\\my apps\\boot.dol");
    RemoveFolder(folder);
}

} // namespace
