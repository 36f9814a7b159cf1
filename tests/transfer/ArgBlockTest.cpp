/*
 * Checks the argument block as it arrives at the far end of a loopback connection, and the code
 * page conversion on its own. BlockOnTheWire fills the settings, runs a whole HBC transfer of a
 * four-byte file and cuts off the header and the file, so what is left is the block. The expected
 * bytes are written out by hand, with the lengths of the string literals given explicitly because
 * the blocks contain zeros that would otherwise end them early.
 */
#include <gtest/gtest.h>

#include <string>

#include "SendHelpers.h"
#include "TempFile.h"
#include "transfer/OemText.h"
#include "transfer/ProtocolSenders.h"

namespace {

const std::vector<uint8_t> kFile = Bytes("DOL!");

// What an HBC sender puts after its 12-byte header and the file.
std::vector<uint8_t> BlockOnTheWire(const std::wstring& path, const std::wstring& args, int* argCount = nullptr)
{
    // The settings must be in place first, since the sender takes the path and the Args text from
    // them.
    UseSettings(path, args);
    CHbcSender sender;
    std::vector<uint8_t> wire = SendOverLoopback(sender);
    if (argCount != nullptr)
        *argCount = sender.argCount;
    // Ties the sender's own length to what really arrived, so the block checks cannot pass on a
    // wrong argBlockLength.
    EXPECT_EQ(static_cast<size_t>(sender.argBlockLength), wire.size() - 12 - kFile.size());
    return Slice(wire, 12 + kFile.size());
}

struct BlockCase {
    std::wstring args;
    int argCount;
    // Length of the Args text plus 8 for "boot.dol" plus 2. For "x y" with its quotes that is 5 +
    // 10 = 15: nine bytes of name and zero, four of argument and zero, two of fill.
    int blockLength;
    std::string afterName; // each argument and its zero, then the fill
};

TEST(ArgBlock, WorkedExamplesArriveByteForByte)
{
    const BlockCase cases[] = {
        {L"", 0, 10, std::string("\0", 1)},
        {L"a b", 2, 13, std::string("a\0b\0", 4)},
        {L"\"x y\"", 1, 15, std::string("x y\0\0\0", 6)},
        {L"\"\"", 1, 12, std::string("\0\0\0", 3)},
        {L"\"", 1, 11, std::string("\0\0", 2)},
        {L"a\tb\r\nc", 3, 16, std::string("a\0b\0c\0\0", 7)},
        {L"ab\"c d\"e", 1, 18, std::string("abc de\0\0\0", 9)},
        {L"\"a\"\"b\"", 1, 16, std::string("ab\0\0\0\0\0", 7)},
        {L"a b  ", 2, 15, std::string("a\0b\0\0\0", 6)},
        {L"  -v  ", 1, 16, std::string("-v\0\0\0\0\0", 7)},
        {L"\"a b", 1, 14, std::string("a b\0\0", 5)},
        {L"a \"b c\" d", 3, 19, std::string("a\0b c\0d\0\0\0", 10)},
    };
    TempFile file(kFile, L"boot.dol");
    for (const auto& c : cases) {
        // Starts at a value that no case expects, so a count that is never written shows up.
        int count = -1;
        std::vector<uint8_t> block = BlockOnTheWire(file.Path(), c.args, &count);
        EXPECT_EQ(count, c.argCount) << testing::PrintToString(c.args);
        EXPECT_EQ(block.size(), static_cast<size_t>(c.blockLength)) << testing::PrintToString(c.args);
        EXPECT_EQ(block, Bytes(std::string("boot.dol\0", 9) + c.afterName)) << testing::PrintToString(c.args);
    }
}

// 512 letters with 511 spaces between them make 1023 characters, so the block has 1023 + 8 + 2 =
// 1033 bytes. The name takes 9 and the arguments 512 * 2 = 1024, which leaves no fill.
TEST(ArgBlock, FiveHundredTwelveArgumentsFillTheBlockExactly)
{
    std::wstring args;
    std::string expected("boot.dol\0", 9);
    for (int i = 0; i < 512; ++i) {
        wchar_t letter = static_cast<wchar_t>(L'a' + i % 26);
        // No space goes before the first letter: it would lengthen the text by one and add a fill
        // byte at the end.
        args += i == 0 ? std::wstring(1, letter) : std::wstring(L" ") + letter;
        expected += static_cast<char>(letter);
        expected += '\0';
    }
    TempFile file(kFile, L"boot.dol");
    int count = 0;
    std::vector<uint8_t> block = BlockOnTheWire(file.Path(), args, &count);
    EXPECT_EQ(count, 512);
    EXPECT_EQ(block, Bytes(expected));
}

TEST(ArgBlock, NameIsWhatFollowsTheLastBackslash)
{
    TempFile file(kFile, L"boot.dol");
    // A bare name: the whole path is the name.
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(file.Folder().c_str());
    std::vector<uint8_t> bare = BlockOnTheWire(L"boot.dol", L"");
    // The current directory belongs to the whole process, and Windows does not remove a folder
    // that is in use as one, so it is put back before the TempFile goes.
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(bare, Bytes(std::string("boot.dol\0\0", 10)));

    // Forward slashes do not separate.
    CreateDirectoryW((file.Folder() + L"\\wii").c_str(), nullptr);
    std::wstring nested = file.Folder() + L"\\wii\\boot.dol";
    CopyFileW(file.Path().c_str(), nested.c_str(), FALSE);
    // Windows opens the same file through either slash, but the name now starts after the
    // backslash: "wii/boot.dol" has 12 characters, and 12 + 0 + 2 gives 14 bytes.
    std::vector<uint8_t> slashed = BlockOnTheWire(file.Folder() + L"\\wii/boot.dol", L"");
    EXPECT_EQ(slashed, Bytes(std::string("wii/boot.dol\0\0", 14)));
}

TEST(ArgBlock, CharacterMissingFromTheOemCodePageTakesOneByte)
{
    // U+4E2D has no place in a single-byte OEM code page such as 437.
    ASSERT_EQ(GetOEMCP(), 437u) << "the test prefix is expected to run with OEM code page 437";
    TempFile file(kFile, L"b\u4E2Dt.dol");
    std::vector<uint8_t> block = BlockOnTheWire(file.Path(), L"x\u4E2Dy z");
    // The name has 7 UTF-16 units and the Args text 5, so 7 + 5 + 2 = 14.
    ASSERT_EQ(block.size(), 14u) << "the layout follows the UTF-16 lengths";
    // The replacement byte is taken from the block itself, so the test does not depend on which
    // one the system picks. It must not be zero, which would end the name early, and must be the
    // same in the argument.
    uint8_t replaced = block[1];
    EXPECT_NE(replaced, 0);
    EXPECT_EQ(block, Bytes(std::string("b") + char(replaced) + std::string("t.dol\0x", 7) + char(replaced) +
                           std::string("y\0z\0", 4)));
}

TEST(OemText, MultiByteTextIsCutAtWholeCharactersWithinTheRoom)
{
    // Code page 932 needs two bytes for each of these characters.
    const wchar_t* text = L"a\u65E5\u672C";
    char room[8];
    FillMemory(room, sizeof room, 0x55);
    // The room includes the terminator, the result does not. Of 5 bytes 4 are for text: 'a' and
    // the first two-byte character take 3, and the second does not fit in the 1 left over.
    EXPECT_EQ(ConvertToCodePage(932, text, room, 5), 3);
    EXPECT_EQ(room[0], 'a');
    EXPECT_EQ(room[3], '\0');
    EXPECT_EQ(room[4], 0x55) << "nothing beyond the terminator";

    // Filled again so that the zero found at room[3] comes from this call and not from the one
    // before.
    FillMemory(room, sizeof room, 0x55);
    EXPECT_EQ(ConvertToCodePage(932, text, room, 4), 3);
    EXPECT_EQ(room[3], '\0');
    EXPECT_EQ(ConvertToCodePage(932, text, room, 3), 1) << "half a character is dropped whole";
    EXPECT_EQ(room[1], '\0');
    EXPECT_EQ(ConvertToCodePage(932, text, room, 1), 0);
    EXPECT_EQ(room[0], '\0');
}

} // namespace
