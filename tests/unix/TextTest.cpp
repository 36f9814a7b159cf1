#include <gtest/gtest.h>

#include "unix/ArgsText.h"
#include "unix/Cp437Text.h"

namespace {

TEST(Cp437Text, OneByteForEachUtf16Unit)
{
    const struct {
        std::string utf8;
        std::string bytes;
        int units;
    } cases[] = {
        {"boot.dol", "boot.dol", 8},
        {"", "", 0},
        {"caf\xC3\xA9", "caf\x82", 4},                         // é is in the code page
        {"\xC3\xBC\xC3\xB1\xC2\xA3\xC2\xA0", "\x81\xA4\x9C\xFF", 4}, // ü ñ £ and the no-break space
        {"\xE2\x96\x91\xCE\xB1", "\xB0\xE0", 2},                 // a shade and alpha
        {"\xE2\x82\xAC", "?", 1},                                // the euro sign it lacks
        {"\xE6\x97\xA5", "?", 1},                                // a CJK character
        {"\xF0\x9F\x98\x80!", "?\?!", 3},                        // beyond the BMP: two units
        {"a\xFF" "b", "a?b", 3},                                 // not UTF-8
        {"\xC3", "?", 1},                                        // a sequence cut short
        {"\xC0\xAF", "??", 2},                                   // an overlong slash
        {"\xED\xA0\x80", "???", 3},                              // an encoded surrogate
        {std::string("\x01\x7F\t", 3), std::string("\x01\x7F\t", 3), 3},
    };
    for (const auto& row : cases) {
        Cp437Text text = ToCp437(row.utf8);
        EXPECT_EQ(text.bytes, row.bytes) << row.utf8;
        EXPECT_EQ(text.units, row.units) << row.utf8;
    }
}

TEST(ArgsText, JoinedAsAnArgsTextThatHoldsThem)
{
    const struct {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{"-v"}, "-v"},
        {{"a", "b"}, "a b"},
        {{"a b"}, "\"a b\""},
        {{""}, "\"\""},
        {{"", ""}, "\"\" \"\""},
        {{"tab\there", "line\nbreak", "cr\r"}, "\"tab\there\" \"line\nbreak\" \"cr\r\""},
        {{"back\\slash", "x=1"}, "back\\slash x=1"},
        {{"\x0B" "vt"}, "\x0B" "vt"}, // a vertical tab separates nothing
    };
    for (const auto& row : cases) {
        std::string text = "old";
        ASSERT_TRUE(JoinArgs(row.args, &text));
        EXPECT_EQ(text, row.text);
    }
    std::string text;
    EXPECT_FALSE(JoinArgs({"a", "say \"hi\""}, &text));
    EXPECT_FALSE(JoinArgs({"\""}, &text));
}

} // namespace
