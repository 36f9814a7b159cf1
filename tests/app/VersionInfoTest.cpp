// The version resource read back through the calls Explorer's Properties > Details uses:
// the only place an installed Brantle tells its version (the caption keeps its own text).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "ProgramRun.h"
#include "version.h"

namespace {

// Looks one entry up in a loaded version resource. A missing entry comes back as "(missing)", so
// the comparison fails with readable text and no null pointer is read.
std::wstring Text(const std::vector<BYTE>& info, const std::wstring& path)
{
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || value == nullptr)
        return L"(missing)";
    return static_cast<const wchar_t*>(value);
}

TEST(VersionInfo, ReadsAsExplorerReadsIt)
{
    std::wstring program = FromUnixPath(BRANTLE_EXE);
    DWORD ignored = 0;
    // The resource has to be measured first, because the caller supplies the buffer; a size of 0
    // means the call failed.
    DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root path yields the fixed, language-independent block. The pointer leads into info, so
    // it is valid only while that vector lives and is never freed.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const DWORD ms = (BRANTLE_VERSION_MAJOR << 16) | BRANTLE_VERSION_MINOR;
    const DWORD ls = (BRANTLE_VERSION_PATCH << 16) | BRANTLE_VERSION_TWEAK;
    EXPECT_EQ(fixed->dwFileVersionMS, ms);
    EXPECT_EQ(fixed->dwFileVersionLS, ls);
    EXPECT_EQ(fixed->dwProductVersionMS, ms);
    EXPECT_EQ(fixed->dwProductVersionLS, ls);
    // Only the flag bits that the mask names are valid, so the others are masked out before the
    // comparison.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "not marked debug, prerelease or patched";
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    // Explorer finds the texts through the language and code page the translation names.
    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    // The length is in bytes and must cover at least one pair; only the first pair is read.
    ASSERT_GE(length, sizeof *translation);
    EXPECT_EQ(translation->language, 0x409);
    EXPECT_EQ(translation->codePage, 1200);
    wchar_t block[64];
    // Four padded hex digits each: 0x409 and 1200 (0x4b0) give \StringFileInfo\040904b0\, with the
    // final backslash ready for a value name.
    wsprintfW(block, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);
    const std::string version = BRANTLE_VERSION_TEXT;
    const std::pair<const wchar_t*, std::wstring> texts[] = {
        {L"FileVersion", std::wstring(version.begin(), version.end())},
        {L"ProductVersion", std::wstring(version.begin(), version.end())},
        {L"ProductName", L"Brantle"},
        {L"FileDescription", L"Brantle - sends homebrew to a Wii"},
        {L"OriginalFilename", L"brantle.exe"},
        {L"CompanyName", L"Brantle"},
        {L"LegalCopyright", L"MIT licence"},
    };
    for (const auto& [name, expected] : texts)
        EXPECT_EQ(Text(info, block + std::wstring(name)), expected) << name;
}

} // namespace
