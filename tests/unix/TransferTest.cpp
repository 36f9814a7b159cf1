#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "unix/Transfer.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Of(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Compressible(size_t size)
{
    Bytes data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<unsigned char>(i % 7 == 0 ? i / 7 : 0);
    return data;
}

TEST(Transfer, EachKindsHeaderPayloadAndBlock)
{
    Bytes file = Compressible(1000);
    std::vector<std::string> args = {"a", "b"};

    Transfer svpe = BuildTransfer(SenderKind::Svpe, file.data(), file.size(), "boot.dol", args);
    EXPECT_EQ(svpe.header, (Bytes{0, 0, 0x03, 0xE8}));
    EXPECT_EQ(svpe.payload, file.data());
    EXPECT_TRUE(svpe.argBlock.empty()) << "Svpe sends nothing after the file";

    Transfer hbc = BuildTransfer(SenderKind::Hbc, file.data(), file.size(), "boot.dol", args);
    EXPECT_EQ(hbc.header, (Bytes{'H', 'A', 'X', 'X', 0, 4, 0, 2, 0, 0, 0x03, 0xE8}));
    EXPECT_EQ(hbc.payloadLength, 1000u);
    EXPECT_EQ(hbc.argBlock, Of(std::string("boot.dol\0a\0b\0", 13)));

    Transfer comp = BuildTransfer(SenderKind::HbcCompressed, file.data(), file.size(), "boot.dol", args);
    ASSERT_LT(comp.payloadLength, 1000u);
    EXPECT_EQ(comp.payload, comp.compressed.get());
    Bytes expected = {'H', 'A', 'X', 'X', 0, 5, 0, 2, 0, 0, static_cast<unsigned char>(comp.payloadLength >> 8),
                      static_cast<unsigned char>(comp.payloadLength), 0, 0, 0x03, 0xE8};
    EXPECT_EQ(comp.header, expected);
    Bytes inflated(1000);
    uLongf length = 1000;
    ASSERT_EQ(uncompress(inflated.data(), &length, comp.payload, static_cast<uLong>(comp.payloadLength)), Z_OK);
    EXPECT_EQ(inflated, file);
    EXPECT_EQ(comp.Total(), 16 + comp.payloadLength + 13);
}

TEST(Transfer, ZipEmptyAndIncompressibleFilesGoPlain)
{
    Bytes zip = {0x50, 0x4B, 0x03, 0x04};
    zip.resize(4000, 0);
    Bytes noise(3000);
    uint32_t state = 7;
    for (auto& b : noise)
        b = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 24);
    Bytes empty;
    for (const Bytes* file : {&zip, &noise, &empty}) {
        Transfer t = BuildTransfer(SenderKind::HbcCompressed, file->data(), file->size(), "x", {});
        EXPECT_EQ(t.payload, file->data());
        EXPECT_EQ(t.payloadLength, file->size());
        EXPECT_EQ(t.compressed, nullptr);
        auto size = static_cast<uint32_t>(file->size());
        EXPECT_EQ(t.header, (Bytes{'H', 'A', 'X', 'X', 0, 5, 0, 0, static_cast<unsigned char>(size >> 24),
                                   static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 8),
                                   static_cast<unsigned char>(size), 0, 0, 0, 0}));
        EXPECT_EQ(t.argBlock, Of(std::string("x\0\0", 3)));
    }
}

// The block is the one the Windows program builds from the Args text that holds the
// arguments: its zero fill follows from that text's quotation marks.
TEST(Transfer, TheBlockOfTheJoinedArgsText)
{
    const struct {
        std::vector<std::string> args;
        std::string block;
    } cases[] = {
        // a "b c" "" d: 12 units; the arguments take 9 bytes, which leaves 4 of fill.
        {{"a", "b c", "", "d"}, std::string("boot.dol\0a\0b c\0\0d\0\0\0\0\0", 22)},
        {{"caf\xC3\xA9", "\xF0\x9F\x98\x80"}, std::string("boot.dol\0caf\x82\0??\0", 17)},
    };
    for (const auto& row : cases)
        EXPECT_EQ(BuildTransfer(SenderKind::Hbc, nullptr, 0, "boot.dol", row.args).argBlock, Of(row.block));
    EXPECT_EQ(BuildTransfer(SenderKind::Hbc, nullptr, 0, "b\xC3\xB6ot \xE2\x82\xAC.dol", {}).argBlock,
              Of(std::string("b\x94ot ?.dol\0\0", 12)));
}

} // namespace
