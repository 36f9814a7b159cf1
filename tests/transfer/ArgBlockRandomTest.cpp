/*
 * Compares the argument block that CHbcSender builds with a second, simpler construction of the
 * same block, over many random paths and Args texts. SplitModel cuts the text into arguments, Oem
 * converts them, and BlockModel joins them behind the file name and pads the result. Nothing is
 * sent and no file is opened: only BuildArgs runs, and its count and bytes must equal the model's.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "RandomText.h"
#include "SendHelpers.h"
#include "transfer/ProtocolSenders.h"

namespace {

// Splitting, written plainly: quotes switch between quoted and not and are never kept;
// outside quotes a tab, line feed, carriage return or space ends an argument.
std::vector<std::wstring> SplitModel(const std::wstring& text)
{
    std::vector<std::wstring> arguments;
    bool quoted = false;
    bool inArgument = false;
    for (wchar_t c : text) {
        bool separator = c == L'\t' || c == L'\n' || c == L'\r' || c == L' ';
        if (!quoted && separator) {
            inArgument = false;
            continue;
        }
        // The argument starts before the quote is looked at, so a pair of quotes with nothing
        // between them still counts as one empty argument. A quote that is never closed makes the
        // rest of the text, separators included, part of the last argument.
        if (!inArgument)
            arguments.emplace_back();
        inArgument = true;
        if (c == L'"')
            quoted = !quoted;
        else
            arguments.back() += c;
    }
    return arguments;
}

std::vector<uint8_t> Oem(const std::wstring& text)
{
    std::vector<uint8_t> bytes;
    for (wchar_t c : text) {
        // The length of 1 is passed explicitly, so no terminator is converted or counted in n.
        char out[8];
        int n = WideCharToMultiByte(CP_OEMCP, 0, &c, 1, out, sizeof out, nullptr, nullptr);
        bytes.insert(bytes.end(), out, out + n);
    }
    return bytes;
}

// The block: the name after the last backslash, each argument, each with its zero, then
// zeros up to the length of the Args text plus the name plus two.
std::vector<uint8_t> BlockModel(const std::wstring& path, const std::wstring& args, int* count)
{
    // Without a backslash the whole path is the name; a path that ends in one gives an empty name,
    // and the block then starts with a zero.
    std::wstring name = path.substr(path.find_last_of(L'\\') == std::wstring::npos ? 0 : path.find_last_of(L'\\') + 1);
    std::vector<uint8_t> block = Oem(name);
    block.push_back(0);
    std::vector<std::wstring> arguments = SplitModel(args);
    *count = static_cast<int>(arguments.size());
    for (const auto& argument : arguments) {
        std::vector<uint8_t> bytes = Oem(argument);
        block.insert(block.end(), bytes.begin(), bytes.end());
        block.push_back(0);
    }
    // With one byte per character this only adds zeros and never cuts, because n arguments need at
    // least n - 1 separators between them. Args "a b" after "boot.dol" gives 3 + 8 + 2 = 13 bytes,
    // exactly filled; "a b  " gives 15, so two zeros are added.
    block.resize(args.size() + name.size() + 2, 0);
    return block;
}

TEST(ArgBlockRandom, AgreesWithThePlainRuleByteForByte)
{
    ASSERT_EQ(GetOEMCP() == 932 || GetOEMCP() == 936 || GetOEMCP() == 949 || GetOEMCP() == 950, false)
        << "the model converts character by character, as a single-byte code page does";
    RandomText random(kRandomSeed);
    const std::vector<std::wstring> argPieces = {L" ", L"  ", L"\t", L"\n", L"\r", L"\"", L"\"", L"a", L"bc",
                                                 L"\\", L"-v", L"\x00E9", L"\x20AC", L"\x4E2D", L"x y"};
    const std::vector<std::wstring> pathPieces = {L"C:\\", L"dir\\", L"boot", L".dol", L"/", L"\x00E9", L" "};
    for (int i = 0; i < kRandomCases; ++i) {
        // Both texts are cut to one less than their field's capacity, which leaves room for the
        // terminator.
        std::wstring args = random.Text(argPieces, random.Chance(5) ? 400 : 16).substr(0, kArgsCapacity - 1);
        std::wstring path = random.Text(pathPieces, 8).substr(0, kFileCapacity - 1);
        SCOPED_TRACE(CaseLabel(i, path + L" | " + args));
        UseSettings(path, args);
        CHbcSender sender;
        // The path is set by hand because OpenFile is not called; the random paths need not exist.
        sender.path = Settings.file;
        sender.BuildArgs();
        int expectedCount = 0;
        std::vector<uint8_t> expected = BlockModel(path, args, &expectedCount);
        ASSERT_EQ(sender.argCount, expectedCount);
        ASSERT_EQ(std::vector<uint8_t>(sender.argBlock, sender.argBlock + sender.argBlockLength), expected);
    }
}

} // namespace
