#include "app/PathNames.h"

#include <windows.h>

#include <cwchar>

#include "common/Settings.h"

namespace {

// Wine's code page of Unix file names (CP_UNIXCP); only Wine knows it, and only Wine is
// asked to convert.
constexpr UINT kUnixCodePage = 65010;

bool Fits(const wchar_t* name, wchar_t* out, int capacity)
{
    size_t length = wcslen(name);
    if (length >= static_cast<size_t>(capacity)) {
        out[0] = L'\0';
        return false;
    }
    wmemcpy(out, name, length + 1);
    return true;
}

// The dots and blanks that end the word's last part, unless that part is nothing else
// ("." and ".." name folders).
const wchar_t* TrailingDotsAndBlanks(const wchar_t* word)
{
    const wchar_t* end = word + wcslen(word);
    const wchar_t* run = end;
    while (run > word && (run[-1] == L'.' || run[-1] == L' '))
        --run;
    if (run == end || run == word || run[-1] == L'\\' || run[-1] == L'/' || run[-1] == L':')
        return end;
    return run;
}

} // namespace

bool MakeFullPath(const wchar_t* word, wchar_t* out, int capacity)
{
    DWORD full = GetFullPathNameW(word, static_cast<DWORD>(capacity), out, nullptr);
    if (full == 0 || full >= static_cast<DWORD>(capacity)) {
        out[0] = L'\0';
        return false;
    }
    const wchar_t* kept = TrailingDotsAndBlanks(word);
    size_t length = wcslen(out);
    size_t extra = wcslen(kept);
    if (extra > 0 && (length < extra || wcscmp(out + length - extra, kept) != 0)) {
        if (length + extra >= static_cast<size_t>(capacity)) {
            out[0] = L'\0';
            return false;
        }
        wmemcpy(out + length, kept, extra + 1);
    }
    return true;
}

bool UnixFileToWindows(const wchar_t* word, wchar_t* out, int capacity)
{
    out[0] = L'\0';
    using DosFileName = WCHAR*(CDECL*)(const char*);
    auto toDos = reinterpret_cast<DosFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (toDos == nullptr || word[0] != L'/')
        return false;
    // A UTF-8 character takes at most three bytes for each UTF-16 unit.
    char unixName[kFileCapacity * 3];
    if (WideCharToMultiByte(kUnixCodePage, 0, word, -1, unixName, sizeof(unixName), nullptr, nullptr) <= 0)
        return false;
    WCHAR* dos = toDos(unixName);
    if (dos == nullptr)
        return false;
    bool fits = Fits(dos, out, capacity);
    HeapFree(GetProcessHeap(), 0, dos);
    DWORD attributes = fits ? GetFileAttributesW(out) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        out[0] = L'\0';
        return false;
    }
    return true;
}

void MakeLongName(wchar_t* path, int capacity)
{
    // Only a short name holds a tilde; a long one is left exactly as given.
    if (wcschr(path, L'~') == nullptr)
        return;
    wchar_t longName[kFileCapacity];
    DWORD room = static_cast<DWORD>(capacity < kFileCapacity ? capacity : kFileCapacity);
    DWORD length = GetLongPathNameW(path, longName, room);
    if (length > 0 && length < room)
        wmemcpy(path, longName, length + 1);
}
