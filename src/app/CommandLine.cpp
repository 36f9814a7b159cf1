#include "app/CommandLine.h"

#include <windows.h>

#include <cwchar>

#include "app/CommandLineWords.h"
#include "common/Settings.h"

CommandLine ParseCommandLine(const wchar_t* text)
{
    CommandLine line;
    line.noShow = wcsstr(text, L"/noshow") != nullptr;
    line.send = wcsstr(text, L"/send") != nullptr;

    if (const wchar_t* file = wcsstr(text, L"/file")) {
        line.fileGiven = true;
        // "/file", one character (the blank) and the opening quote are skipped, whatever
        // they are. A path without its closing quote, or too long for the field, is not
        // taken at all: better an empty file that fails visibly than another file sent.
        if (file[5] != L'\0' && file[6] != L'\0') {
            const wchar_t* start = file + 7;
            const wchar_t* end = wcschr(start, L'"');
            if (end != nullptr && end - start < kFileCapacity) {
                wmemcpy(line.file, start, end - start);
                line.file[end - start] = L'\0';
            }
        }
    }
    return line;
}

BareFiles FindBareFiles(const wchar_t* text)
{
    BareFiles files;
    wchar_t word[kFileCapacity];
    int length = 0;
    while (NextCommandLineWord(&text, word, kFileCapacity, &length)) {
        if (length == 0 || word[0] == L'/')
            continue;
        // A word too long for the field is refused whole, as a /file path is.
        if (files.count++ == 0 && length < kFileCapacity) {
            DWORD full = GetFullPathNameW(word, kFileCapacity, files.first, nullptr);
            if (full == 0 || full >= static_cast<DWORD>(kFileCapacity))
                files.first[0] = L'\0';
        }
    }
    return files;
}
