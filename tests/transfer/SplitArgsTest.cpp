/*
 * Checks how SplitArgText cuts a text into arguments and how it lays out the result. Pairs of text
 * and expected arguments go through the Split helper, which walks the returned pointer table to
 * its null entry, compares the count with what it found and frees the table. A second test packs
 * as many arguments as possible into 1023 characters and measures the returned block itself.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "transfer/SplitArgs.h"

namespace {

std::vector<std::wstring> Split(const std::wstring& text, int* countOut = nullptr)
{
    // Starts at -1, so a call that leaves the count unset fails the comparison below instead of
    // passing for zero arguments.
    int count = -1;
    wchar_t** table = SplitArgText(text.c_str(), &count);
    std::vector<std::wstring> found;
    for (int i = 0; table[i] != nullptr; ++i)
        found.push_back(table[i]);
    EXPECT_EQ(static_cast<size_t>(count), found.size());
    if (countOut != nullptr)
        *countOut = count;
    // One LocalFree is enough, as the characters lie in the same block as the table; found holds
    // copies by now.
    LocalFree(table);
    return found;
}

struct SplitCase {
    std::wstring text;
    std::vector<std::wstring> arguments;
};

TEST(SplitArgs, FollowsTheQuotingAndSeparatorRules)
{
    const SplitCase cases[] = {
        {L"", {}},
        {L"a b", {L"a", L"b"}},
        {L"\"x y\"", {L"x y"}},
        {L"\"\"", {L""}},
        {L"\"", {L""}},
        {L"a\tb\r\nc", {L"a", L"b", L"c"}},
        {L"ab\"c d\"e", {L"abc de"}},
        {L"\"a\"\"b\"", {L"ab"}},
        {L"a b  ", {L"a", L"b"}},
        {L"  -v  ", {L"-v"}},
        {L"\"a b", {L"a b"}},
        {L"a \"b c\" d", {L"a", L"b c", L"d"}},
        // Only tab, LF, CR and space separate; backslash escapes nothing.
        {L"a\vb\fc\u00A0d", {L"a\vb\fc\u00A0d"}},
        {L"C:\\dir\\ x\\\"y z\"", {L"C:\\dir\\", L"x\\y z"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.text), c.arguments) << "text: " << testing::PrintToString(c.text);
}

TEST(SplitArgs, HoldsTheLargestNumberOfArgumentsWithinItsBlock)
{
    std::wstring text;
    for (int i = 0; i < 512; ++i)
        text += i == 0 ? L"a" : L" a";
    ASSERT_EQ(text.size(), 1023u);
    int count = 0;
    wchar_t** table = SplitArgText(text.c_str(), &count);
    EXPECT_EQ(count, 512);
    // The table and the characters fit in the one block the function sized for them.
    size_t entries = (text.size() + 2) / 2 + 1;
    // For 1023 characters this is 513 pointers, 512 arguments and the null, followed by 1025
    // characters.
    size_t blockBytes = entries * sizeof(wchar_t*) + (text.size() + 2) * sizeof(wchar_t);
    EXPECT_GE(GlobalSize(table), blockBytes);
    auto end = reinterpret_cast<const char*>(table) + blockBytes;
    EXPECT_EQ(table[512], nullptr);
    // The last argument is one letter and its terminator, so two past its start may equal the
    // block's end but not exceed it.
    EXPECT_LE(reinterpret_cast<const char*>(table[511] + 2), end);
    EXPECT_STREQ(table[511], L"a");
    LocalFree(table);
}

} // namespace
