#include <gtest/gtest.h>

#include <cwchar>

#include "app/CommandLine.h"
#include "common/Settings.h"
#include "RandomText.h"

namespace {

// The rule, written plainly: switches are substrings; the path starts 7 characters after
// the first "/file" and ends before the next quote, and is taken only when whole and short
// enough for the field.
CommandLine Model(const std::wstring& text)
{
    CommandLine line;
    line.noShow = text.find(L"/noshow") != std::wstring::npos;
    line.send = text.find(L"/send") != std::wstring::npos;
    size_t file = text.find(L"/file");
    line.fileGiven = file != std::wstring::npos;
    if (line.fileGiven && text.size() >= file + 7) {
        size_t end = text.find(L'"', file + 7);
        if (end != std::wstring::npos && end - (file + 7) <= static_cast<size_t>(kFileCapacity - 1))
            text.copy(line.file, end - (file + 7), file + 7);
    }
    return line;
}

TEST(CommandLineRandom, AgreesWithThePlainRuleAndStaysWithinTheField)
{
    RandomText random(kRandomSeed);
    // Paths of 259 characters, and one more, meet the field's edge.
    const std::vector<std::wstring> pieces = {L"/file \"", L"/file", L"/send", L"/noshow", L"/fil", L"/SEND", L" ",
                                              L"\"", L"\"", L"C:\\", L"x", L"/", L"\t", L"\x00E9", L"\xD83D\xDE00",
                                              std::wstring(259, L'p'), std::wstring(130, L'q')};
    for (int i = 0; i < kRandomCases; ++i) {
        std::wstring text = random.Text(pieces, 12);
        SCOPED_TRACE(CaseLabel(i, text));
        CommandLine parsed = ParseCommandLine(text.c_str());
        CommandLine expected = Model(text);
        ASSERT_EQ(parsed.noShow, expected.noShow);
        ASSERT_EQ(parsed.send, expected.send);
        ASSERT_EQ(parsed.fileGiven, expected.fileGiven);
        ASSERT_LT(wcsnlen(parsed.file, kFileCapacity), static_cast<size_t>(kFileCapacity)) << "terminated";
        ASSERT_EQ(std::wstring(parsed.file), std::wstring(expected.file));
        ASSERT_EQ(std::wstring(parsed.file).find(L'"'), std::wstring::npos);
    }
}

} // namespace
