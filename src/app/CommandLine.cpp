#include "app/CommandLine.h"

#include <windows.h>

#include <cwchar>

#include "app/CommandLineWords.h"
#include "app/PathNames.h"
#include "common/Settings.h"

namespace {

const wchar_t* const kNoShow = L"/noshow";
const wchar_t* const kFile = L"/file";
const wchar_t* const kSend = L"/send";

// A word holding a switch is that switch, however it goes on.
bool HoldsSwitch(const wchar_t* word)
{
    return wcsstr(word, kNoShow) != nullptr || wcsstr(word, kFile) != nullptr || wcsstr(word, kSend) != nullptr;
}

} // namespace

CommandLine ParseCommandLine(const wchar_t* text)
{
    CommandLine line;
    line.noShow = wcsstr(text, kNoShow) != nullptr;
    line.send = wcsstr(text, kSend) != nullptr;

    if (const wchar_t* file = wcsstr(text, kFile)) {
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
    wchar_t name[kFileCapacity];
    int length = 0;
    // The first word that cannot be taken is named, so that the line sends nothing in
    // its stead.
    auto refuse = [&files, &word] {
        if (files.unknown[0] == L'\0')
            wcscpy(files.unknown, word);
    };
    while (NextCommandLineWord(&text, word, kFileCapacity, &length)) {
        // A word too long for the field is refused whole, as a /file path is.
        bool whole = length < kFileCapacity;
        if (word[0] == L'/') {
            bool file = whole && UnixFileToWindows(word, name, kFileCapacity);
            if (!file) {
                if (!HoldsSwitch(word))
                    refuse();
                continue;
            }
            ++files.count;
            // A file whose path holds a switch is also that switch (/home/you/sendfiles/a.dol
            // asks to send): which was meant cannot be known.
            if (HoldsSwitch(word) || !NamesItsLinuxFile(word, name))
                refuse();
            else if (files.count == 1)
                wcscpy(files.first, name);
            continue;
        }
        ++files.count;
        if (!whole || !MakeFullPath(word, name, kFileCapacity))
            continue;
        if (IsExistingFile(name) && (HoldsSwitch(word) || !NamesItsLinuxFile(word, name)))
            refuse();
        else if (files.count == 1)
            wcscpy(files.first, name);
    }
    return files;
}
