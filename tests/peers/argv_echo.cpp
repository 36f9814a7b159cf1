// Prints how its own command line was split, three ways, for the splitting test: the C
// runtime's words (__wargv), the program's splitting of the text that wWinMain gets, and
// CommandLineToArgvW's, each without the program's name. Each word ends in U+0001 and
// each list in U+0002, in UTF-16 on standard output. A test peer, never shipped.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/CommandLineWords.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR text, int)
{
    std::wstring out;
    for (int i = 1; i < __argc; ++i)
        out += std::wstring(__wargv[i]) + L'\x01';
    out += L'\x02';
    std::vector<wchar_t> word(4096);
    int length = 0;
    const wchar_t* rest = text;
    while (NextCommandLineWord(&rest, word.data(), static_cast<int>(word.size()), &length))
        out += std::wstring(word.data()) + L'\x01';
    out += L'\x02';
    int count = 0;
    if (wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            out += std::wstring(words[i]) + L'\x01';
        LocalFree(words);
    }
    out += L'\x02';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size() * sizeof(wchar_t)), &written,
              nullptr);
    return 0;
}
