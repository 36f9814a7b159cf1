/*
 * Fixes the exact bytes that each of the three senders puts on the wire, by running whole
 * transfers over loopback and cutting the result into header, content and argument block. The Svpe
 * stream is a 4-byte length and the file; the HBC one has a 12-byte header and the compressing one
 * a 16-byte header, both with the block at the end. A zero in the last header field of the
 * compressing sender goes with content sent as it is. Streams that were compressed are unpacked
 * again with zlib and compared with the file.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <type_traits>

#include "SendHelpers.h"
#include "TempFile.h"
#include "transfer/ProtocolSenders.h"

namespace {

std::vector<uint8_t> Header(std::initializer_list<int> bytes)
{
    std::vector<uint8_t> header;
    for (int b : bytes)
        header.push_back(static_cast<uint8_t>(b));
    return header;
}

// Reads 00 00 03 E8 as 1000. There is no bounds check, so four bytes must exist from `at` on. The
// casts come before the shifts because a byte of 0x80 or more moved up by 24 does not fit in an
// int.
uint32_t BigEndianAt(const std::vector<uint8_t>& bytes, size_t at)
{
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
           bytes[at + 3];
}

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& stream, size_t size)
{
    // At least one byte is allocated so that zlib gets a real pointer even for size 0; the
    // capacity it is told is still `size`. A stream that holds more than that makes uncompress
    // fail, and the expectation with it.
    std::vector<uint8_t> out(size == 0 ? 1 : size);
    uLongf length = static_cast<uLongf>(size);
    EXPECT_EQ(uncompress(out.data(), &length, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
    out.resize(length);
    return out;
}

// The block for Args "a b": 3 + 8 + 2 = 13 bytes, with no fill.
const std::vector<uint8_t> kExpectedBlock = Bytes(std::string("boot.dol\0a\0b\0", 13));

TEST(ProtocolSenders, TheThousandByteExampleForAllThreeSenders)
{
    std::vector<uint8_t> content = CompressibleBytes(1000);
    TempFile file(content);

    UseSettings(file.Path(), L"a b");
    CSvpeSender svpe;
    std::vector<uint8_t> wire = SendOverLoopback(svpe);
    EXPECT_EQ(Slice(wire, 0, 4), Header({0x00, 0x00, 0x03, 0xE8}));
    EXPECT_EQ(Slice(wire, 4), content) << "Svpe sends nothing after the file, whatever the Args";

    CHbcSender hbc;
    wire = SendOverLoopback(hbc);
    // Bytes 6 and 7 hold the argument count, 2, and the last four the file size, 0x3E8 = 1000. The
    // content therefore starts at 12 and the block at 1012.
    EXPECT_EQ(Slice(wire, 0, 12), Header({0x48, 0x41, 0x58, 0x58, 0x00, 0x04, 0x00, 0x02, 0x00, 0x00, 0x03, 0xE8}));
    EXPECT_EQ(Slice(wire, 12, 1000), content);
    EXPECT_EQ(Slice(wire, 1012), kExpectedBlock);

    CHbcCompSender comp;
    wire = SendOverLoopback(comp);
    // The offsets below hold only for a compressed transfer, so the test stops here if the file
    // went out plain.
    ASSERT_TRUE(comp.compressed);
    uint32_t streamLength = BigEndianAt(wire, 8);
    EXPECT_EQ(streamLength, comp.compressedSize);
    EXPECT_LT(streamLength, 1000u);
    EXPECT_EQ(Slice(wire, 0, 8), Header({0x48, 0x41, 0x58, 0x58, 0x00, 0x05, 0x00, 0x02}));
    // The length before compression, while the field at 8 holds the length of the stream.
    EXPECT_EQ(Slice(wire, 12, 4), Header({0x00, 0x00, 0x03, 0xE8}));
    std::vector<uint8_t> stream = Slice(wire, 16, streamLength);
    // The two bytes that zlib writes at the start of a stream made at its default level.
    EXPECT_EQ(Slice(stream, 0, 2), Header({0x78, 0x9C}));
    EXPECT_EQ(Inflate(stream, 1000), content);
    EXPECT_EQ(Slice(wire, 16 + streamLength), kExpectedBlock);
}

TEST(ProtocolSenders, ZipArchivesAndIncompressibleFilesGoUnchanged)
{
    std::vector<uint8_t> zip = CompressibleBytes(4000);
    // The repeating text would shrink well, so it is these four leading bytes that make the sender
    // leave the file alone.
    zip[0] = 0x50, zip[1] = 0x4B, zip[2] = 0x03, zip[3] = 0x04;
    // Random bytes deflate to a stream longer than the file but within 1.02 times it.
    // A tiny file's stream is longer than the file.
    const std::vector<uint8_t> files[] = {zip, RandomBytes(1000), Bytes("PK\x03"), Bytes("PK"), Bytes("abcd")};
    for (const auto& content : files) {
        TempFile file(content);
        UseSettings(file.Path());
        CHbcCompSender comp;
        std::vector<uint8_t> wire = SendOverLoopback(comp);
        EXPECT_FALSE(comp.compressed);
        EXPECT_EQ(comp.compressedSize, 0u);
        EXPECT_EQ(comp.compressedData, nullptr);
        EXPECT_EQ(BigEndianAt(wire, 8), content.size());
        EXPECT_EQ(BigEndianAt(wire, 12), 0u);
        EXPECT_EQ(Slice(wire, 16, content.size()), content);
        EXPECT_EQ(Slice(wire, 16 + content.size()), Bytes(std::string("boot.dol\0\0", 10)));
    }
}

// A file whose level-6 stream is exactly `excess` bytes longer than the file: random bytes
// after a run of zeros; each further zero lengthens the file and barely the stream.
std::vector<uint8_t> FileWithStreamExcess(long excess)
{
    for (uint32_t seed = 1; seed < 50; ++seed) {
        std::vector<uint8_t> tail = RandomBytes(1500, seed);
        for (size_t zeros = 0; zeros < 400; ++zeros) {
            std::vector<uint8_t> content(zeros, 0);
            content.insert(content.end(), tail.begin(), tail.end());
            // compressBound covers the worst case, so compress2 cannot run out of room on bytes
            // that do not shrink.
            std::vector<uint8_t> stream(compressBound(static_cast<uLong>(content.size())));
            uLongf length = static_cast<uLongf>(stream.size());
            // The level has to be the one the sender uses; with another the measured excess would
            // not be the one its choice is based on.
            compress2(stream.data(), &length, content.data(), static_cast<uLong>(content.size()), 6);
            // Subtracted as signed numbers, since an excess of -1 would wrap round to a huge value
            // if unsigned.
            if (static_cast<long>(length) - static_cast<long>(content.size()) == excess)
                return content;
        }
    }
    ADD_FAILURE() << "no file found with a stream " << excess << " bytes longer";
    // The failure is already recorded; the empty result lets the caller stop before it tests with
    // a meaningless file.
    return {};
}

TEST(ProtocolSenders, AStreamAsLongAsTheFileIsSentOneByteLongerIsNot)
{
    // The three cases sit around the limit: a stream one byte shorter and one of equal length are
    // sent compressed, one byte longer is not.
    const std::pair<long, bool> cases[] = {{-1, true}, {0, true}, {1, false}};
    for (const auto& c : cases) {
        std::vector<uint8_t> content = FileWithStreamExcess(c.first);
        ASSERT_FALSE(content.empty());
        TempFile file(content);
        UseSettings(file.Path());
        CHbcCompSender comp;
        std::vector<uint8_t> wire = SendOverLoopback(comp);
        SCOPED_TRACE("stream length minus file length: " + std::to_string(c.first));
        if (c.second) {
            // The sum is unsigned, but adding -1 wraps round to size - 1, as wanted.
            EXPECT_EQ(BigEndianAt(wire, 8), content.size() + c.first);
            EXPECT_EQ(BigEndianAt(wire, 12), content.size());
            EXPECT_EQ(Inflate(Slice(wire, 16, content.size() + c.first), content.size()), content);
        } else {
            EXPECT_EQ(BigEndianAt(wire, 8), content.size());
            EXPECT_EQ(BigEndianAt(wire, 12), 0u) << "sent plain";
            EXPECT_EQ(Slice(wire, 16, content.size()), content);
        }
    }
}

TEST(ProtocolSenders, AnEmptyFileSendsHeadersAndArgumentsOnly)
{
    TempFile file({});
    UseSettings(file.Path(), L"x");
    CSvpeSender svpe;
    EXPECT_EQ(SendOverLoopback(svpe), Header({0, 0, 0, 0}));
    CHbcSender hbc;
    // 12 bytes of header, 9 of name and zero, 2 of argument and zero make 23. The compressing
    // sender adds one more four-byte field, hence 27, and both its lengths are zero.
    EXPECT_EQ(SendOverLoopback(hbc), Bytes(std::string("HAXX\0\x04\0\x01\0\0\0\0boot.dol\0x\0", 23)));
    CHbcCompSender comp;
    EXPECT_EQ(SendOverLoopback(comp), Bytes(std::string("HAXX\0\x05\0\x01\0\0\0\0\0\0\0\0boot.dol\0x\0", 27)));
}

TEST(ProtocolSenders, HeadersCarryTheArgumentCountBigEndian)
{
    TempFile file(Bytes("abc"));
    std::wstring threeHundred;
    // 300 is 0x012C, two different bytes, so a swapped order would show. The space after the last
    // "z" starts no further argument.
    for (int i = 0; i < 300; ++i)
        threeHundred += L"z ";
    const std::pair<std::wstring, std::vector<uint8_t>> cases[] = {
        {L"", Header({0x00, 0x00})},
        {threeHundred, Header({0x01, 0x2C})},
    };
    for (const auto& c : cases) {
        UseSettings(file.Path(), c.first);
        CHbcSender hbc;
        EXPECT_EQ(Slice(SendOverLoopback(hbc), 6, 2), c.second);
        CHbcCompSender comp;
        EXPECT_EQ(Slice(SendOverLoopback(comp), 6, 2), c.second);
    }
}

// Deleting a sender held as a CSender must reach the compressed copy's release.
static_assert(std::has_virtual_destructor<CSender>::value, "CSender needs a virtual destructor");
static_assert(std::has_virtual_destructor<CConnection>::value, "CConnection needs a virtual destructor");

} // namespace
