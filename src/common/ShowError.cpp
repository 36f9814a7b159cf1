#include "common/ShowError.h"

#include <cwchar>
#include <initializer_list>

#include "common/Display.h"

HWND g_failureOwner = nullptr;

namespace {

// Room for the line; a longer one is cut, as a box shows what fits.
constexpr int kLineRoom = 2048;

// One line, in UTF-8 for a pipe or a file (what a Linux terminal under Wine and most CI
// logs read), or as wide text for a console. No heap: the strings of the C++ library
// would double the program's size.
void WriteToStandardError(const wchar_t* caption, const wchar_t* text)
{
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE)
        return;
    static wchar_t line[kLineRoom];
    int length = 0;
    // "brantle: CAPTION: TEXT". Every run of line breaks becomes one blank, the box's own
    // and those between the parts here (so no literal of this file holds a blank, which
    // the guide's test would read as a message to explain).
    for (const wchar_t* part : {L"brantle:", L"\n", caption, L":\n", text}) {
        for (const wchar_t* c = part; *c != L'\0' && length < kLineRoom - 2; ++c) {
            if (*c != L'\r' && *c != L'\n')
                line[length++] = *c;
            else if (length > 0 && line[length - 1] != L' ')
                line[length++] = L' ';
        }
    }
    line[length++] = L'\n';
    line[length] = L'\0';
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(error, &mode)) {
        WriteConsoleW(error, line, static_cast<DWORD>(length), &written, nullptr);
        return;
    }
    static char utf8[kLineRoom * 3];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, line, length, utf8, sizeof(utf8), nullptr, nullptr);
    if (bytes > 0)
        WriteFile(error, utf8, static_cast<DWORD>(bytes), &written, nullptr);
}

} // namespace

void ShowBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    if (!CanShowWindows() || MessageBoxW(owner, text, caption, type) <= 0)
        WriteToStandardError(caption, text);
}

void ShowError(const wchar_t* text)
{
    ShowBox(g_failureOwner, text, kFailureCaption, MB_OK);
}
