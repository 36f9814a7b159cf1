#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire/ArgBlock.h"
#include "wire/Compression.h"
#include "wire/GeckoChunks.h"
#include "wire/Headers.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Of(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

TEST(WireHeaders, TheThousandByteExampleWithTwoArguments)
{
    // Filled first, so that a byte the header leaves alone shows.
    Bytes svpe(kSvpeHeaderLength, 0xEE), hbc(kHbcHeaderLength, 0xEE), comp(kHbcCompHeaderLength, 0xEE),
        plain(kHbcCompHeaderLength, 0xEE);
    FillSvpeHeader(svpe.data(), 1000);
    FillHbcHeader(hbc.data(), 2, 1000);
    FillHbcCompHeader(comp.data(), 2, 1000, true, 600);
    FillHbcCompHeader(plain.data(), 2, 1000, false, 600);
    EXPECT_EQ(svpe, (Bytes{0x00, 0x00, 0x03, 0xE8}));
    EXPECT_EQ(hbc, (Bytes{0x48, 0x41, 0x58, 0x58, 0x00, 0x04, 0x00, 0x02, 0x00, 0x00, 0x03, 0xE8}));
    EXPECT_EQ(comp, (Bytes{0x48, 0x41, 0x58, 0x58, 0x00, 0x05, 0x00, 0x02, 0x00, 0x00, 0x02, 0x58, 0x00, 0x00, 0x03,
                           0xE8}));
    EXPECT_EQ(plain, (Bytes{0x48, 0x41, 0x58, 0x58, 0x00, 0x05, 0x00, 0x02, 0x00, 0x00, 0x03, 0xE8, 0, 0, 0, 0}));
}

TEST(WireHeaders, TheCountIsBigEndianSixteenBits)
{
    Bytes hbc(kHbcHeaderLength);
    FillHbcHeader(hbc.data(), 300, 0x01020304);
    EXPECT_EQ(hbc[6], 0x01);
    EXPECT_EQ(hbc[7], 0x2C);
    EXPECT_EQ(Bytes(hbc.begin() + 8, hbc.end()), (Bytes{1, 2, 3, 4}));
}

TEST(WireCompression, ZipTestAndCapacity)
{
    const struct {
        Bytes data;
        bool zip;
    } zips[] = {{{0x50, 0x4B, 0x03, 0x04}, true}, {{0x50, 0x4B, 0x03, 0x04, 9}, true}, {{0x50, 0x4B, 0x03}, false},
                {{0x50, 0x4B, 0x05, 0x06}, false}, {{}, false}};
    for (const auto& row : zips)
        EXPECT_EQ(IsZipArchive(row.data.data(), static_cast<uint32_t>(row.data.size())), row.zip);

    const uint32_t capacities[][2] = {{0, 0}, {10, 10}, {49, 49}, {50, 51}, {100, 102}, {1000, 1020}};
    for (const auto& row : capacities)
        EXPECT_EQ(CompressionCapacity(row[0]), row[1]) << row[0];
}

TEST(WireCompression, AStreamLongerThanTheFileIsRefused)
{
    Bytes same(4096, 'x');
    Bytes stream(CompressionCapacity(4096));
    uint32_t length = 0;
    ASSERT_TRUE(CompressWithin(stream.data(), same.data(), 4096, &length));
    EXPECT_EQ(stream[0], 0x78);
    EXPECT_EQ(stream[1], 0x9C);
    EXPECT_LT(length, 100u);

    // Bytes without pattern grow under deflate; the room of 1.02 times holds the stream,
    // which is still longer than the file.
    Bytes noise(4096);
    uint32_t state = 12345;
    for (auto& b : noise)
        b = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 24);
    length = 7;
    EXPECT_FALSE(CompressWithin(stream.data(), noise.data(), 4096, &length));
    EXPECT_EQ(length, 7u) << "a refused stream leaves the length alone";
    EXPECT_FALSE(CompressWithin(stream.data(), noise.data(), 0, &length)) << "no room for an empty file's stream";
}

TEST(WireGecko, ChunksOfAtMost3968Bytes)
{
    const size_t cases[][2] = {{0, 0}, {1, 1}, {3967, 3967}, {3968, 3968}, {3969, 3968}, {1 << 20, 3968}};
    for (const auto& row : cases)
        EXPECT_EQ(NextGeckoChunk(row[0]), row[1]) << row[0];
}

// The block of "boot.dol" with arguments already split and converted, for the Args texts
// that hold them, as the Windows program sends them.
TEST(WireArgBlock, LayoutAndFillFromTheTextsLength)
{
    const struct {
        int argsUnits; // the Args text's length
        std::vector<std::string> args;
        std::string after; // what follows "boot.dol" and its zero byte
    } cases[] = {
        {0, {}, std::string(1, '\0')},
        {3, {"a", "b"}, std::string("a\0b\0", 4)},
        {5, {"x y"}, std::string("x y\0\0\0", 6)},
        {2, {""}, std::string("\0\0\0", 3)},
        {6, {"a", "b", "c"}, std::string("a\0b\0c\0\0", 7)},
        {9, {"a", "b c", "d"}, std::string("a\0b c\0d\0\0\0", 10)},
    };
    for (const auto& row : cases) {
        std::vector<ConvertedText> args;
        for (const std::string& arg : row.args)
            args.push_back({arg.data(), static_cast<int>(arg.size())});
        ArgBlockSize size = SizeArgBlock(8, 8, row.argsUnits, row.argsUnits);
        EXPECT_EQ(size.nameRoom, 9);
        EXPECT_EQ(size.length, 8 + row.argsUnits + 2);
        Bytes block(static_cast<size_t>(size.length));
        LayOutArgBlock(block.data(), size, {"boot.dol", 8}, args.data(), static_cast<int>(args.size()));
        EXPECT_EQ(block, Of(std::string("boot.dol\0", 9) + row.after)) << row.argsUnits;
    }
}

TEST(WireArgBlock, ConvertedBytesBeyondTheUnitsGetRoom)
{
    // Two units that convert to four bytes each (a double-byte code page).
    ArgBlockSize size = SizeArgBlock(2, 4, 2, 4);
    EXPECT_EQ(size.nameRoom, 5);
    EXPECT_EQ(size.length, 10);
    Bytes block(static_cast<size_t>(size.length));
    ConvertedText arg{"WXYZ", 4};
    LayOutArgBlock(block.data(), size, {"abcd", 4}, &arg, 1);
    EXPECT_EQ(block, Of(std::string("abcd\0WXYZ\0", 10)));
}

TEST(WireArgBlock, NeverWritesPastItsLengthAndEndsEveryArgument)
{
    // Arguments longer than the text claims: each is cut, a byte kept for each to come.
    ArgBlockSize size = SizeArgBlock(1, 1, 3, 3);
    Bytes block(static_cast<size_t>(size.length) + 4, 0xEE);
    std::fill(block.begin(), block.begin() + size.length, 0);
    ConvertedText args[] = {{"long", 4}, {"more", 4}, {"x", 1}};
    LayOutArgBlock(block.data(), size, {"n", 1}, args, 3);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + size.length), Of(std::string("n\0l\0\0\0", 6)));
    EXPECT_EQ(Bytes(block.begin() + size.length, block.end()), Bytes(4, 0xEE));
}

} // namespace
