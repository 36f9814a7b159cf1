/*
 * Feeds fixed command lines to ParseCommandLine and compares its flags and path with the expected
 * ones, row by row. Only text is parsed, so no path here has to exist. The second test holds the
 * lines whose path may come back empty although the switch was given.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace {

struct SwitchCase {
    const wchar_t* text;
    bool noShow;
    bool send;
    bool fileGiven;
    const wchar_t* file;
};

TEST(CommandLine, SwitchesAreCaseSensitiveSubstringsAnywhere)
{
    // The path starts 7 characters after the slash of the first /file, room for one blank and one
    // quote. In x/filey"name" the slash is at 1, so the path starts at 8, the n. With two blanks,
    // position 7 is the quote itself and the path ends at once.
    const SwitchCase cases[] = {
        {L"", false, false, false, L""},
        {L"/send /noshow", true, true, false, L""},
        {L"/noshow /send", true, true, false, L""},
        {L"/SEND /NoShow /FILE \"x\"", false, false, false, L""},        // capitals are no switch
        {L"/sendnow /noshowing", true, true, false, L""},               // a longer word counts
        {L"/file \"C:\\a/send/b.dol\"", false, true, true, L"C:\\a/send/b.dol"}, // inside the path too
        {L"/send /file \"C:\\wii\\boot.dol\" /noshow", true, true, true, L"C:\\wii\\boot.dol"},
        {L"/file \"first.dol\" /file \"second.dol\"", false, false, true, L"first.dol"}, // only the first
        {L"/file\"C:\\x.dol\"", false, false, true, L":\\x.dol"},        // no blank: first character lost
        {L"/file  \"C:\\x.dol\"", false, false, true, L""},              // two blanks: empty path
        {L"/file \"\" /send", false, true, true, L""},
        {L"x/filey\"name\"", false, false, true, L"name"},
    };
    for (const auto& c : cases) {
        CommandLine line = ParseCommandLine(c.text);
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(line.noShow, c.noShow);
        EXPECT_EQ(line.send, c.send);
        EXPECT_EQ(line.fileGiven, c.fileGiven);
        EXPECT_EQ(std::wstring(line.file), c.file);
    }
}

TEST(CommandLine, AFilePathThatCannotBeTakenWholeBecomesEmpty)
{
    // 259 characters and the terminator just fill the field. One more empties the path instead of
    // cutting it.
    std::wstring longest(259, L'p');
    std::wstring tooLong(260, L'p');
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"/file \"C:\\no\\closing\\quote.dol /send", L""},
        {L"/file", L""},
        {L"/file ", L""},
        {L"/file \"", L""},
        {L"/file \"" + longest + L"\"", longest},
        {L"/file \"" + tooLong + L"\"", L""},
    };
    for (const auto& c : cases) {
        CommandLine line = ParseCommandLine(c.first.c_str());
        // Still true with an empty path, so a caller can tell a spoiled switch from none.
        EXPECT_TRUE(line.fileGiven);
        EXPECT_EQ(std::wstring(line.file), c.second) << testing::PrintToString(c.first);
    }
}

} // namespace
