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

TEST(BareFiles, ARelativePathIsMadeFullAgainstTheCurrentFolder)
{
    std::wstring folder = MakeTempFolder();
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    BareFiles plain = FindBareFiles(L"boot.dol /send");
    BareFiles up = FindBareFiles(L"\"..\\my apps\\boot.dol\"");
    SetCurrentDirectoryW(before);
    EXPECT_EQ(std::wstring(plain.first), folder + L"\\boot.dol");
    EXPECT_EQ(std::wstring(up.first), folder.substr(0, folder.rfind(L'\\')) + L"\\my apps\\boot.dol");
    RemoveFolder(folder);
}

} // namespace
