#include "common/ShowError.h"

#include <cwchar>
#include <string>

HWND g_failureOwner = nullptr;

namespace {

// One line, in UTF-8 for a pipe or a file (what a Linux terminal under Wine and most CI
// logs read), or as wide text for a console.
void WriteToStandardError(const wchar_t* caption, const wchar_t* text)
{
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE)
        return;
    // The box's line breaks become one blank each run, so the text is one line.
    // "brantle: CAPTION: TEXT"
    std::wstring line = std::wstring(L"brantle:") + L' ' + caption + L':' + L' ';
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        bool lineEnd = *c == L'\r' || *c == L'\n';
        if (!lineEnd)
            line += *c;
        else if (line.back() != L' ')
            line += L' ';
    }
    line += L"\n";
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(error, &mode)) {
        WriteConsoleW(error, line.c_str(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr,
                                    nullptr);
    if (bytes <= 0)
        return;
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &utf8[0], bytes, nullptr, nullptr);
    WriteFile(error, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

} // namespace

void ShowBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    if (MessageBoxW(owner, text, caption, type) <= 0)
        WriteToStandardError(caption, text);
}

void ShowError(const wchar_t* text)
{
    ShowBox(g_failureOwner, text, kFailureCaption, MB_OK);
}
