#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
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
        {L"C:\\proj\\boot.dol.", 1, L"C:\\proj\\boot.dol."}, // the name's own dots and blanks stay
        {L"\"C:\\proj\\boot.dol .\"", 1, L"C:\\proj\\boot.dol ."},
        {L"C:\\proj\\.", 1, L"C:\\proj"}, // "." names the folder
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

using UnixFileName = char*(CDECL*)(const wchar_t*);

UnixFileName WineUnixFileName()
{
    return reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

// The Linux name Wine gives a Windows path, as a command-line word.
std::wstring UnixWord(UnixFileName toUnix, const std::wstring& path)
{
    char* unixName = toUnix(path.c_str());
    if (unixName == nullptr)
        return L"";
    std::wstring word(strlen(unixName) + 1, L'\0');
    int wide = MultiByteToWideChar(CP_UTF8, 0, unixName, -1, &word[0], static_cast<int>(word.size()));
    word.resize(wide > 0 ? wide - 1 : 0);
    HeapFree(GetProcessHeap(), 0, unixName);
    return word;
}

void MakeFile(const std::wstring& path)
{
    HANDLE made = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE) << testing::PrintToString(path);
    CloseHandle(made);
}

std::wstring FullPath(const std::wstring& path)
{
    wchar_t full[MAX_PATH];
    GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return full;
}

// Under Wine, an existing file's absolute Unix path is that file, by its Windows name.
TEST(BareFiles, AnExistingFilesUnixPathIsTheFileUnderWine)
{
    UnixFileName toUnix = WineUnixFileName();
    if (toUnix == nullptr) {
        // Windows has no Unix paths: such a word is unknown there.
        EXPECT_STREQ(FindBareFiles(L"/send /home/you/boot.dol").unknown, L"/home/you/boot.dol");
        return;
    }
    std::wstring folder = MakeTempFolder();
    std::wstring file = folder + L"\\boot ä.dol";
    MakeFile(file);
    std::wstring word = UnixWord(toUnix, file);
    ASSERT_NE(word, L"");
    BareFiles found = FindBareFiles((L"/send /noshow \"" + word + L"\"").c_str());
    EXPECT_EQ(found.count, 1);
    EXPECT_STREQ(found.unknown, L"");
    EXPECT_EQ(_wcsicmp(found.first, FullPath(file).c_str()), 0) << testing::PrintToString(std::wstring(found.first));
    // A folder is no file: unknown.
    std::wstring parent = word.substr(0, word.rfind(L'/'));
    EXPECT_EQ(std::wstring(FindBareFiles(parent.c_str()).unknown), parent);
    DeleteFileW(file.c_str());
    RemoveFolder(folder);
}

// Under Wine, a path word is taken only where Windows reaches the very file Linux gives
// that name: never a file found by another letter case or by its short name, never one
// whose trailing dot or blank Windows drops, never "\\" read as a separator in a Linux
// name, and never a file whose path also holds a switch.
TEST(BareFiles, APathWordThatWindowsReadsAsAnotherFileIsRefusedUnderWine)
{
    UnixFileName toUnix = WineUnixFileName();
    std::wstring folder = MakeTempFolder();
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    if (toUnix == nullptr) {
        // Windows has no Linux names: a word in another letter case is its file.
        MakeFile(folder + L"\\t.dol");
        ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
        BareFiles files = FindBareFiles(L"T.dol");
        SetCurrentDirectoryW(before);
        EXPECT_STREQ(files.unknown, L"");
        EXPECT_EQ(_wcsicmp(files.first, (folder + L"\\T.dol").c_str()), 0);
        RemoveFolder(folder);
        return;
    }
    for (const wchar_t* sub : {L"\\sendfiles", L"\\bs", L"\\bs\\a", L"\\sub"})
        ASSERT_TRUE(CreateDirectoryW((folder + sub).c_str(), nullptr));
    for (const wchar_t* name : {L"\\t.dol", L"\\noshow.dol", L"\\sendfiles\\a.dol", L"\\bs\\a\\b.dol",
                                L"\\a rather long file name.dol"})
        MakeFile(folder + name);
    wchar_t shortName[MAX_PATH];
    DWORD made = GetShortPathNameW((folder + L"\\a rather long file name.dol").c_str(), shortName, MAX_PATH);
    ASSERT_TRUE(made > 0 && made < MAX_PATH);
    std::wstring shortPart(wcsrchr(shortName, L'\\') + 1);
    ASSERT_NE(shortPart.find(L'~'), std::wstring::npos) << "this drive gives no short names";
    const std::wstring unixFolder = UnixWord(toUnix, folder);
    const std::wstring leaf = unixFolder.substr(unixFolder.rfind(L'/') + 1);
    const std::wstring t = FullPath(folder + L"\\t.dol");
    const struct {
        std::wstring word;
        std::wstring first; // empty: refused
    } rows[] = {
        {unixFolder + L"/t.dol", t},
        {unixFolder + L"//t.dol", t},
        {unixFolder + L"/./t.dol", t},
        {L"t.dol", t},
        {L"./t.dol", t},
        {L"../" + leaf + L"/t.dol", t},
        {L"bs\\a\\b.dol", FullPath(folder + L"\\bs\\a\\b.dol")}, // a Windows path
        {unixFolder + L"/sendfiles/a.dol", L""}, // holds /send
        {unixFolder + L"/noshow.dol", L""},      // holds /noshow
        {L"../" + leaf + L"/sendfiles/a.dol", L""},
        {unixFolder + L"/T.DOL", L""},
        {L"T.dol", L""},
        {unixFolder + L"/" + shortPart, L""},
        {shortPart, L""},
        {unixFolder + L"/t.dol.", L""},
        {unixFolder + L"/t.dol ", L""},
        {L"t.dol.", L""},
        {unixFolder + L"/bs/a\\b.dol", L""},
        {L"bs/a\\b.dol", L""},
        {unixFolder + L"/sub/../t.dol", L""}, // Linux climbs from where sub leads
        {L"t.dol/../t.dol", L""},               // no file for Linux: t.dol is no folder
    };
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    for (const auto& row : rows) {
        BareFiles files = FindBareFiles((L"/send /noshow \"" + row.word + L"\"").c_str());
        EXPECT_EQ(files.count, 1) << testing::PrintToString(row.word);
        EXPECT_EQ(std::wstring(files.unknown), row.first.empty() ? row.word : L"") << testing::PrintToString(row.word);
        if (!row.first.empty())
            EXPECT_EQ(_wcsicmp(files.first, row.first.c_str()), 0) << testing::PrintToString(row.word);
    }
    // Such a word is a file all the same: with another, the line names two files.
    EXPECT_EQ(FindBareFiles((L"/noshow t.dol " + unixFolder + L"/sendfiles/a.dol").c_str()).count, 2);
    // From the root, a relative name is the absolute one.
    ASSERT_TRUE(SetCurrentDirectoryW(L"Z:\\"));
    BareFiles fromRoot = FindBareFiles((unixFolder.substr(1) + L"/t.dol").c_str());
    EXPECT_STREQ(fromRoot.unknown, L"");
    std::wstring onZ = L"Z:" + unixFolder + L"\\t.dol";
    std::replace(onZ.begin(), onZ.end(), L'/', L'\\');
    EXPECT_EQ(std::wstring(fromRoot.first), onZ);
    SetCurrentDirectoryW(before);
    RemoveFolder(folder);
}

} // namespace
